# Small helpers so that every folder declares its libraries and tests the same way.
include_guard(GLOBAL)

# ripvane_library(NAME SOURCES... [LIBS ...])
# A static library of the core; include paths are relative to the tree's root.
function(ripvane_library name)
  cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${arg_SOURCES})
  target_link_libraries(${name} PUBLIC ripvane_options ${arg_LIBS})
endfunction()

# ripvane_test(NAME SOURCES... [LIBS ...] [LABELS ...] [LOCK resource])
# One gtest program and one ctest entry. Natively the cases are listed one by one; for the
# Windows build the program runs once under Wine (listing cases there costs a Wine start each).
function(ripvane_test name)
  cmake_parse_arguments(arg "" "LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ripvane_options ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(WIN32)
    add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
    set_tests_properties(${name} PROPERTIES LABELS "win32;${arg_LABELS}")
    if(arg_LOCK)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${arg_LOCK})
    endif()
  else()
    # The labels pass through three rounds of unescaping on their way into the discovery
    # script; keep the list's separators escaped for all of them, or every label after the
    # first is read as a property name.
    set(labels native ${arg_LABELS})
    string(REPLACE ";" "\\\\\\\\\\\\\\\\;" labels "${labels}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${labels}")
  endif()
endfunction()
