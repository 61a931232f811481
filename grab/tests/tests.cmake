# The grab engine against the virtual drive and the virtual clock.

# The overlap search against the offset-by-offset compare it replaces.
ripvane_test(grab_overlap_search_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/overlap_search_test.cpp
  LIBS ripvane_grab
  LABELS grab)

# The audio track table and the last track's check from TOC and track-information replies.
ripvane_test(grab_track_table_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_table_test.cpp
  LIBS ripvane_grab
  LABELS grab)

# The block procedure, the track reader and the file grab over the real layer and the virtual
# drive.
ripvane_test(grab_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_bound.cpp
  LIBS ripvane_grab ripvane_disc ripvane_sim_frontends ripvane_sim_engine
  LABELS grab sim)

# The grab files on a real folder that fills up in the middle of a block, mounted for the test
# by run_on_a_full_disk.sh (the test skips itself where nothing can be mounted). On Windows the
# WAV file goes through the multimedia file calls under Wine.
add_executable(grab_full_disk_test ${CMAKE_CURRENT_LIST_DIR}/full_disk_test.cpp)
target_link_libraries(grab_full_disk_test PRIVATE ripvane_options ripvane_grab GTest::gtest
  GTest::gtest_main)
if(WIN32)
  add_test(NAME grab_full_disk_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_on_a_full_disk.sh windows
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:grab_full_disk_test> --gtest_color=no)
  set_tests_properties(grab_full_disk_test PROPERTIES LABELS "win32;grab")
else()
  add_test(NAME grab_full_disk_test
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/run_on_a_full_disk.sh posix
      $<TARGET_FILE:grab_full_disk_test>)
  set_tests_properties(grab_full_disk_test PROPERTIES LABELS "native;grab")
endif()

# Pregaps, hidden audio, codes and CD-Text over the real layer and the virtual drive.
ripvane_test(grab_disc_facts_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/disc_facts_test.cpp
  LIBS ripvane_grab ripvane_disc ripvane_sim_frontends ripvane_sim_engine
  LABELS grab sim)

# libFuzzer target: the overlap search against the offset-by-offset compare on arbitrary
# buffers. Built by the fuzz preset (RIPVANE_FUZZ, declared with the virtual drive's fuzzers)
# and run by `make test-fuzz` over a copy of grab/fuzz/seeds/overlap_search.
if(RIPVANE_FUZZ AND NOT WIN32)
  add_executable(grab_overlap_search_fuzzer
    ${CMAKE_CURRENT_LIST_DIR}/../fuzz/overlap_search_fuzzer.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../overlap_search.cpp)
  target_link_libraries(grab_overlap_search_fuzzer PRIVATE ripvane_options)
  target_compile_options(grab_overlap_search_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(grab_overlap_search_fuzzer PRIVATE -fsanitize=fuzzer)
endif()

# The streaming checksums against a reference from their definitions, over every kind of split.
ripvane_test(grab_track_checksums_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_checksums_test.cpp
  LIBS ripvane_grab
  LABELS grab)
