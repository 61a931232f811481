# ripvane, the command-line host, on both builds: a COM client of the registered module on
# Windows, the control in process through the native dispatch elsewhere. Everything but the two
# backends and main() is a library that the tests link too.
set(ripvane_dir ${CMAKE_CURRENT_LIST_DIR})

# CLI11 is header-only. The cross build must not see /usr/include, so both builds take a copy of
# CLI11's own folder and nothing else.
find_path(RIPVANE_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_DEFAULT_PATH
  NO_CMAKE_FIND_ROOT_PATH REQUIRED)
file(COPY ${RIPVANE_CLI11_INCLUDE}/CLI DESTINATION ${CMAKE_BINARY_DIR}/cli11)

if(WIN32)
  set(ripvane_host_source ${ripvane_dir}/host_win32.cpp)
  set(ripvane_host_libs ole32 user32)
  set(ripvane_backend_source ${ripvane_dir}/backend_com.cpp)
  set(ripvane_backend_libs ripvane_idl ripvane_com_toolkit user32)
else()
  set(ripvane_host_source ${ripvane_dir}/host_posix.cpp)
  set(ripvane_host_libs)
  set(ripvane_backend_source ${ripvane_dir}/backend_native.cpp)
  set(ripvane_backend_libs ripvane_dispatch)
endif()

ripvane_library(ripvane_cli
  SOURCES
    ${ripvane_dir}/accuraterip_lookup.cpp
    ${ripvane_dir}/accuraterip_verdict.cpp
    ${ripvane_dir}/atomic_file.cpp
    ${ripvane_dir}/audio_file.cpp
    ${ripvane_dir}/commands.cpp
    ${ripvane_dir}/cue_sheet.cpp
    ${ripvane_dir}/name_template.cpp
    ${ripvane_dir}/offset_command.cpp
    ${ripvane_dir}/offset_finder.cpp
    ${ripvane_dir}/rip_log.cpp
    ${ripvane_dir}/settings_file.cpp
    ${ripvane_dir}/progress.cpp
    ${ripvane_dir}/rip_command.cpp
    ${ripvane_dir}/rip_math.cpp
    ${ripvane_dir}/text.cpp
    ${ripvane_dir}/verify_command.cpp
    ${ripvane_host_source}
  LIBS ripvane_grab ripvane_cddb ripvane_platform ${ripvane_host_libs})
target_compile_definitions(ripvane_cli PRIVATE RIPVANE_VERSION="${PROJECT_VERSION}")

add_executable(ripvane ${ripvane_dir}/main.cpp ${ripvane_backend_source})
target_include_directories(ripvane SYSTEM PRIVATE ${CMAKE_BINARY_DIR}/cli11)
target_link_libraries(ripvane PRIVATE ripvane_options ripvane_cli ${ripvane_backend_libs})

include(${ripvane_dir}/tests/tests.cmake)
include(${ripvane_dir}/release/release.cmake)
