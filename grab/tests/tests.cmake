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
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/engine_test.cpp
  LIBS ripvane_grab ripvane_disc ripvane_sim_frontends ripvane_sim_engine
  LABELS grab sim)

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
