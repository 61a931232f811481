# End-to-end script tests: scripts run through scripthost.exe under Wine, in the build's Wine
# prefix (scripts/wine picks it, or RIPVANE_WINEPREFIX). Each entry checks the exit status and,
# where it gives them, the exact output (lines ending in CR LF) and a pattern on stderr.

# script_test(NAME SCRIPT [ARGS ...] [EXIT n] [STDOUT file] [MATCH regex...] [STDERR regex]
#             [NO_STDERR] [CONTROL] [DRIVES file] [PROGRAM])
# CONTROL: the script creates the control, so the module is registered first and the control
# sees the demo drive (or the drives file DRIVES of the build's discs) through the virtual
# WNASPI32.DLL; such tests share the registry lock.
# PROGRAM: SCRIPT is a Windows program run directly, not a script. Relative script paths name
# files of tools/tests/scripts.
function(script_test name script)
  # Fixed paths rather than variables: other folders call this too.
  set(script_test_driver ${CMAKE_SOURCE_DIR}/tools/tests/run_script_test.sh)
  set(script_test_scripts ${CMAKE_SOURCE_DIR}/tools/tests/scripts)
  cmake_parse_arguments(arg "NO_STDERR;CONTROL;PROGRAM" "EXIT;STDOUT;STDERR;DRIVES" "ARGS;MATCH" ${ARGN})
  set(options --wine ${CMAKE_SOURCE_DIR}/scripts/wine)
  if(NOT arg_PROGRAM)
    list(APPEND options --host $<TARGET_FILE:scripthost>)
  endif()
  foreach(pattern IN LISTS arg_MATCH)
    list(APPEND options --match ${pattern})
  endforeach()
  if(DEFINED arg_EXIT)
    list(APPEND options --exit ${arg_EXIT})
  endif()
  if(arg_STDOUT)
    list(APPEND options --stdout ${script_test_scripts}/${arg_STDOUT})
  endif()
  if(arg_STDERR)
    list(APPEND options --stderr ${arg_STDERR})
  endif()
  if(arg_NO_STDERR)
    list(APPEND options --no-stderr)
  endif()
  if(NOT arg_DRIVES)
    set(arg_DRIVES demo.drives)
  endif()
  if(arg_CONTROL)
    list(APPEND options --register $<TARGET_FILE:KestrinRipvane>
      --drives ${CMAKE_BINARY_DIR}/discs/${arg_DRIVES})
  endif()
  if(IS_ABSOLUTE "${script}" OR script MATCHES "^[$]<")
    set(path ${script})
  else()
    set(path ${script_test_scripts}/${script})
  endif()
  add_test(NAME ${name} COMMAND bash ${script_test_driver} ${options} -- ${path} ${arg_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "win32;scripts" TIMEOUT 300)
  if(arg_CONTROL)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK registry)
  endif()
endfunction()

# The host itself: output, arguments, exit codes and error reports.
script_test(scripthost_vbscript_output host_output.vbs ARGS one "two words" three
  EXIT 3 STDOUT host_output.expected NO_STDERR)
script_test(scripthost_jscript_output host_output.js ARGS alpha beta
  EXIT 0 STDOUT host_output_js.expected NO_STDERR)
script_test(scripthost_runtime_error host_runtime_error.vbs
  EXIT 1 STDOUT host_runtime_error.expected
  STDERR "[\\]host_runtime_error[.]vbs[(]3, [0-9]+[)] .*Division by zero")
script_test(scripthost_syntax_error host_syntax_error.js
  EXIT 1 STDERR "[\\]host_syntax_error[.]js[(]2, [0-9]+[)] .*[Ss]yntax")
script_test(scripthost_missing_class host_missing_class.vbs
  EXIT 1 STDERR "[(]1, [0-9]+[)] .*\"KestrinRipvane[.]NoSuchClass\"")
script_test(scripthost_handled_error host_error_under_resume.vbs
  EXIT 0 STDOUT host_error_under_resume.expected NO_STDERR)
script_test(scripthost_unknown_language host_not_a_script.txt
  EXIT 2 STDERR "no script engine")
script_test(scripthost_missing_file ${script_test_scripts}/no_such_script.vbs
  EXIT 2 STDERR "cannot open the script file")
script_test(scripthost_connect_errors host_connect_errors.vbs
  EXIT 0 STDOUT host_connect_errors.expected NO_STDERR)

# The host with the control: events into procedures, Quit and errors from inside them.
script_test(scripthost_quit_in_event host_event_quit.vbs
  CONTROL EXIT 5 STDOUT host_event_quit.expected)
script_test(scripthost_error_in_event host_event_error.vbs
  CONTROL EXIT 1 STDOUT host_event_error.expected STDERR "host_event_error[.]vbs[(]4, [0-9]+[)] .*Division by zero")

# The control through scripts: creation by both ProgIDs, construction values, late-bound calls
# with their optional arguments left out, events and their argument types.
foreach(progid KestrinRipvane.Ripvane.1 KestrinRipvane.Ripvane)
  script_test(script_settings_vbs_${progid} control_settings.vbs ARGS ${progid} CONTROL)
  script_test(script_events_vbs_${progid} control_events.vbs ARGS ${progid} CONTROL)
endforeach()
script_test(script_settings_js control_settings.js ARGS KestrinRipvane.Ripvane.1 CONTROL)
script_test(script_events_js control_events.js ARGS KestrinRipvane.Ripvane CONTROL)
script_test(script_late_bound control_late_bound.vbs CONTROL)
# Handlers that release the control inside the event of the member still running.
script_test(script_release_in_event control_release_in_event.vbs
  CONTROL EXIT 0 STDOUT control_release_in_event.expected NO_STDERR)
# RefreshCD on the demo disc and the track properties it fills.
script_test(script_refresh_tracks control_refresh_tracks.vbs
  CONTROL EXIT 0 STDOUT control_refresh_tracks.expected NO_STDERR)

# What a disc says about itself through IRipvane2: catalogue number, gaps and hidden audio,
# ISRCs, pre-emphasis and CD-Text of a generated disc that has them all.
set(coded_disc_outputs ${CMAKE_BINARY_DIR}/discs/coded.cue ${CMAKE_BINARY_DIR}/discs/coded.bin
  ${CMAKE_BINARY_DIR}/discs/coded.drives)
add_custom_command(
  OUTPUT ${coded_disc_outputs}
  COMMAND ${RIPVANE_PYTHON3} ${CMAKE_SOURCE_DIR}/tools/tests/make_coded_disc.py ${CMAKE_BINARY_DIR}/discs
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/tests/make_coded_disc.py
  COMMENT "Generating the coded disc"
  VERBATIM)
add_custom_target(ripvane_coded_disc ALL DEPENDS ${coded_disc_outputs})
script_test(script_disc_facts control_disc_facts.js
  CONTROL DRIVES coded.drives EXIT 0 STDOUT control_disc_facts.expected NO_STDERR)

# The media-check timer through a script: an eject, MediaChange while WScript.Sleep handles
# messages, and RefreshCD giving the control back.
script_test(script_media_change control_media_change.vbs ARGS KestrinRipvane.Ripvane
  CONTROL STDOUT control_media_change.expected NO_STDERR)

# GetCDDBInfo on the demo disc against the loopback CDDB server, itself a Windows program under
# Wine: the sources in turn, their events, the requests byte for byte, and the write-back read
# again from cdplayer.ini.
set(script_cddb_hello "hello=script+user+kestrin.example+KestrinRipvane+1.06&proto=3")
add_test(NAME script_cddb_lookup
  COMMAND bash ${CMAKE_SOURCE_DIR}/cddb/testing/run_lookup_script_test.sh
    --wine ${CMAKE_SOURCE_DIR}/scripts/wine --server $<TARGET_FILE:cddb_test_server>
    --entries ${CMAKE_BINARY_DIR}/discs/demo.cddb --requests 2
    --expect-body "cmd=cddb+query+1500ac04+4+150+525+975+12750+172&${script_cddb_hello}"
    --expect-body "cmd=cddb+read+misc+1500ac04&${script_cddb_hello}"
    -- bash ${CMAKE_SOURCE_DIR}/tools/tests/run_script_test.sh --wine ${CMAKE_SOURCE_DIR}/scripts/wine
      --host $<TARGET_FILE:scripthost> --register $<TARGET_FILE:KestrinRipvane>
      --drives ${CMAKE_BINARY_DIR}/discs/demo.drives --match "^cddb lookup ok$" --no-stderr
      -- ${CMAKE_SOURCE_DIR}/tools/tests/scripts/control_cddb_lookup.vbs)
set_tests_properties(script_cddb_lookup PROPERTIES LABELS "win32;scripts;cddb" TIMEOUT 300
  RESOURCE_LOCK registry)

# Every audio track of the demo disc grabbed to a WAV file by a script, with a synchronised
# preset, and each file compared with the disc image.
add_test(NAME script_grab_tracks
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/tests/run_grab_tracks_test.sh
    ${CMAKE_BINARY_DIR}/discs/demo.cue 3
    -- bash ${CMAKE_SOURCE_DIR}/tools/tests/run_script_test.sh --wine ${CMAKE_SOURCE_DIR}/scripts/wine
      --host $<TARGET_FILE:scripthost> --register $<TARGET_FILE:KestrinRipvane>
      --drives ${CMAKE_BINARY_DIR}/discs/demo.drives --no-stderr
      -- ${CMAKE_SOURCE_DIR}/tools/tests/scripts/control_grab_tracks.vbs)
set_tests_properties(script_grab_tracks PROPERTIES LABELS "win32;scripts" TIMEOUT 300
  RESOURCE_LOCK registry)

# Every track of the demo disc ripped by a script from a drive with a read offset, whole and
# corrected by the same offset, its CRC32 compared with the image's and the rip looked up on the
# loopback AccurateRip server, whose entry the test makes from the image.
add_test(NAME script_accuraterip
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/tests/run_accuraterip_script_test.sh
    --wine ${CMAKE_SOURCE_DIR}/scripts/wine --server $<TARGET_FILE:accuraterip_test_server>
    --sheet ${CMAKE_BINARY_DIR}/discs/demo.cue --offset 667
    -- bash ${CMAKE_SOURCE_DIR}/tools/tests/run_script_test.sh --wine ${CMAKE_SOURCE_DIR}/scripts/wine
      --host $<TARGET_FILE:scripthost> --register $<TARGET_FILE:KestrinRipvane> --no-stderr
    -- ${CMAKE_SOURCE_DIR}/tools/tests/scripts/control_accuraterip.vbs)
set_tests_properties(script_accuraterip PROPERTIES LABELS "win32;scripts;cddb" TIMEOUT 300
  RESOURCE_LOCK registry)
