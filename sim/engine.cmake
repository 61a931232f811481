# The virtual drive's engine: disc model, loaders, MMC engine, faults, command log, drives file.
# How files are opened by name differs by system.
if(WIN32)
  set(ripvane_sim_os_sources ${CMAKE_CURRENT_LIST_DIR}/win32/text_files_win32.cpp)
else()
  set(ripvane_sim_os_sources ${CMAKE_CURRENT_LIST_DIR}/posix/text_files_posix.cpp)
endif()
ripvane_library(ripvane_sim_engine
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/disc.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/subchannel.cpp
    ${CMAKE_CURRENT_LIST_DIR}/cd_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/virtual_drive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/sector_layout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/drives_file.cpp
    ${CMAKE_CURRENT_LIST_DIR}/drives_file_system.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_files.cpp
    ${ripvane_sim_os_sources}
  LIBS ripvane_platform)

# The demo disc: tones, a silent gap and a data track in a second session, made by a generator
# so that nothing recorded or downloaded is needed.
find_program(RIPVANE_PYTHON3 python3 REQUIRED)
set(ripvane_demo_outputs
  ${CMAKE_BINARY_DIR}/discs/demo.cue
  ${CMAKE_BINARY_DIR}/discs/demo-audio.bin
  ${CMAKE_BINARY_DIR}/discs/demo-data.bin
  ${CMAKE_BINARY_DIR}/discs/demo.drives)
add_custom_command(
  OUTPUT ${ripvane_demo_outputs}
  COMMAND ${RIPVANE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/make_demo_disc.py ${CMAKE_BINARY_DIR}/discs
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_demo_disc.py
  COMMENT "Generating the demo disc"
  VERBATIM)
add_custom_target(ripvane_demo_disc ALL DEPENDS ${ripvane_demo_outputs})

ripvane_test(sim_engine_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_support.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_disc_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_commands_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_faults_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_cue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_subchannel_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/engine_drives_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/sector_layout_test.cpp
  LIBS ripvane_sim_engine
  LABELS sim)
add_dependencies(sim_engine_test ripvane_demo_disc)
target_compile_definitions(sim_engine_test PRIVATE
  RIPVANE_DEMO_DISC_DIR="${CMAKE_BINARY_DIR}/discs")

# libFuzzer targets for the parsers of outside input (CUE sheets, the drives file, generated
# discs) and for the MMC engine (any command block, flags and buffer). Configure a clang build
# with -DRIPVANE_FUZZ=ON and build sim_cue_fuzzer, sim_drives_file_fuzzer and sim_mmc_fuzzer;
# they are not ctest tests: the fuzz preset builds them and
# `make test-fuzz` (part of `make test`) runs them. By hand, run them for a bounded time over a
# copy of their seeds, e.g.
#   cp -r sim/fuzz/seeds/cue /tmp/cue && build/fuzz/bin/sim_cue_fuzzer -max_total_time=120 /tmp/cue
option(RIPVANE_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(RIPVANE_FUZZ AND NOT WIN32)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "RIPVANE_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # The parsers themselves carry the coverage the fuzzer steers by.
  target_compile_options(ripvane_sim_engine PRIVATE -fsanitize=fuzzer-no-link)
  foreach(fuzzer cue drives_file mmc)
    add_executable(sim_${fuzzer}_fuzzer ${CMAKE_CURRENT_LIST_DIR}/fuzz/${fuzzer}_fuzzer.cpp)
    target_link_libraries(sim_${fuzzer}_fuzzer PRIVATE ripvane_options ripvane_sim_engine)
    target_compile_options(sim_${fuzzer}_fuzzer PRIVATE -fsanitize=fuzzer)
    target_link_options(sim_${fuzzer}_fuzzer PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
