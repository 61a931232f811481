# The virtual drive's front ends: the ASPI entry points (in-process provider, and WNASPI32.DLL on
# Windows) and the pass-through volumes.
ripvane_library(ripvane_sim_frontends
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/aspi_front_end.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/aspi_provider.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/virtual_volumes.cpp
  LIBS ripvane_platform)

ripvane_test(sim_frontends_test
  SOURCES
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/aspi_front_end_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/aspi_provider_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/virtual_volumes_test.cpp
  LIBS ripvane_sim_frontends)
