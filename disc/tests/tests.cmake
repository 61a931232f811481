# The disc layer against the virtual drive: in process on both builds, and on Windows also
# through the built WNASPI32.DLL as the system loader finds it.
set(disc_tests_dir ${CMAKE_CURRENT_LIST_DIR})

ripvane_test(disc_layer_test
  SOURCES
    ${disc_tests_dir}/scsi_manager_test.cpp
    ${disc_tests_dir}/enumeration_handles_test.cpp
    ${disc_tests_dir}/drive_commands_test.cpp
    ${disc_tests_dir}/audio_reads_test.cpp
    ${disc_tests_dir}/pass_through_test.cpp
    ${disc_tests_dir}/layer_log_test.cpp
    ${disc_tests_dir}/subchannel_parsers_test.cpp
  LIBS ripvane_disc ripvane_log ripvane_sim_frontends ripvane_sim_engine
  LABELS disc)

if(WIN32)
  ripvane_test(disc_wnaspi32_test
    SOURCES ${disc_tests_dir}/wnaspi32_layer_test.cpp
    LIBS ripvane_disc ripvane_sim_engine
    LABELS disc)
  add_dependencies(disc_wnaspi32_test ripvane_wnaspi32)
endif()

# libFuzzer target: arbitrary replies through the readers of Q frames, CD-Text and the READ
# SUB-CHANNEL codes. Built by the fuzz preset (RIPVANE_FUZZ) and run by `make test-fuzz` over a
# copy of disc/fuzz/seeds/subchannel.
if(RIPVANE_FUZZ AND NOT WIN32)
  add_executable(disc_subchannel_fuzzer ${disc_tests_dir}/../fuzz/subchannel_fuzzer.cpp)
  target_link_libraries(disc_subchannel_fuzzer PRIVATE ripvane_options ripvane_disc)
  target_compile_options(ripvane_disc PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(disc_subchannel_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(disc_subchannel_fuzzer PRIVATE -fsanitize=fuzzer)
endif()
