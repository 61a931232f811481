# The virtual drive's front ends: the ASPI entry points (in-process provider, and WNASPI32.DLL on
# Windows) and the pass-through volumes.
ripvane_library(ripvane_sim_frontends
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/aspi_front_end.cpp
    ${CMAKE_CURRENT_LIST_DIR}/aspi_provider.cpp
    ${CMAKE_CURRENT_LIST_DIR}/virtual_volumes.cpp
  LIBS ripvane_platform)

ripvane_test(sim_frontends_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/tests/aspi_front_end_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/aspi_provider_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/tests/virtual_volumes_test.cpp
  LIBS ripvane_sim_frontends
  LABELS sim)

if(NOT TARGET ripvane_sim_engine)
  return()
endif()

if(WIN32)
  # The driver's stand-in for programs that load WNASPI32.DLL by name.
  add_library(ripvane_wnaspi32 SHARED
    ${CMAKE_CURRENT_LIST_DIR}/wnaspi32_dll.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wnaspi32.def)
  target_link_libraries(ripvane_wnaspi32 PRIVATE ripvane_options ripvane_sim_frontends ripvane_sim_engine)
  set_target_properties(ripvane_wnaspi32 PROPERTIES OUTPUT_NAME WNASPI32 PREFIX "" SUFFIX ".DLL"
    IMPORT_PREFIX "lib" IMPORT_SUFFIX ".dll.a")

  ripvane_test(sim_wnaspi32_dll_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/wnaspi32_dll_test.cpp
    LIBS ripvane_sim_engine
    LABELS sim)
  add_dependencies(sim_wnaspi32_dll_test ripvane_wnaspi32)
else()
  # Where no driver can be loaded, RIPVANE_VIRTUAL_DRIVES brings the drives in process.
  ripvane_library(ripvane_sim_environment
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/virtual_drives_environment.cpp
    LIBS ripvane_sim_frontends ripvane_sim_engine)

  ripvane_test(sim_environment_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/virtual_drives_environment_test.cpp
    LIBS ripvane_sim_environment
    LABELS sim)
endif()
