# The CLI as users get it. Natively: `cmake --install` puts the ripvane program (and its guide)
# under the install prefix, and CPack makes a Debian package of the same. Both take whatever the
# build folder holds, so the Makefile's install and package targets use the optimised preset
# (native-release), never the sanitizer build. Only the CLI is installed: the virtual drive
# and the test servers are test tools.
if(WIN32)
  return()
endif()

include(GNUInstallDirs)
install(TARGETS ripvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ripvane)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
  COMPONENT ripvane)

set(CPACK_PACKAGE_NAME ripvane)
set(CPACK_PACKAGE_VENDOR "Kestrin")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "command-line CD audio grabber over the KestrinRipvane control")
set(CPACK_PACKAGE_CONTACT "${RIPVANE_SUPPORT_EMAIL}")
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_COMPONENTS_ALL ripvane)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
include(CPack)
