# The command-line host's tests: its own logic over a scripted control (both builds), and the
# program end to end against virtual drives (natively, and under Wine with the registered module).
ripvane_test(ripvane_cli_test
  SOURCES ${ripvane_dir}/tests/ripvane_text_test.cpp ${ripvane_dir}/tests/ripvane_commands_test.cpp
    ${ripvane_dir}/tests/ripvane_files_test.cpp ${ripvane_dir}/tests/ripvane_accuraterip_test.cpp
  LIBS ripvane_cli
  LABELS cli)

# End to end: each scenario makes its own short disc and drives file (cli_e2e.py says which).
set(ripvane_e2e python3 ${ripvane_dir}/tests/cli_e2e.py --ripvane $<TARGET_FILE:ripvane>
  --checker ${CMAKE_SOURCE_DIR}/scripts/check-rip)
if(TARGET cddb_test_server)
  set(ripvane_e2e_cddb --cddb-server $<TARGET_FILE:cddb_test_server>
    --cddb-entries ${CMAKE_BINARY_DIR}/discs/demo.cddb --demo-cue ${CMAKE_BINARY_DIR}/discs/demo.cue)
  set(ripvane_e2e_cddb_scenario cddb titles cddb_failures)
endif()
if(TARGET accuraterip_test_server)
  list(APPEND ripvane_e2e_cddb --ar-server $<TARGET_FILE:accuraterip_test_server>
    --ar-entry ${CMAKE_SOURCE_DIR}/scripts/accuraterip-entry)
  set(ripvane_e2e_ar_scenario accurate offset)
endif()
if(WIN32)
  # Under Wine the program is a COM client of the module, which each scenario registers.
  foreach(scenario commands golden verify given_up cancel habits removal double_cancel folders
          long gaps ${ripvane_e2e_cddb_scenario} ${ripvane_e2e_ar_scenario})
    add_test(NAME ripvane_wine_${scenario}
      COMMAND ${ripvane_e2e} --scenario ${scenario} --wine ${CMAKE_SOURCE_DIR}/scripts/wine
              --register $<TARGET_FILE:KestrinRipvane> ${ripvane_e2e_cddb})
    set_tests_properties(ripvane_wine_${scenario} PROPERTIES LABELS "win32;cli" TIMEOUT 1500
      RESOURCE_LOCK registry)
  endforeach()
else()
  foreach(scenario commands golden verify given_up cancel terminal habits removal double_cancel
          folders long gaps ${ripvane_e2e_cddb_scenario} ${ripvane_e2e_ar_scenario})
    add_test(NAME ripvane_e2e_${scenario}
      COMMAND ${ripvane_e2e} --scenario ${scenario} ${ripvane_e2e_cddb})
    set_tests_properties(ripvane_e2e_${scenario} PROPERTIES LABELS "native;cli" TIMEOUT 1200)
  endforeach()
endif()
