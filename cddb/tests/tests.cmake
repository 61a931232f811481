# The CDDB subsystem: disc identity from TOC replies, the client's text handling, the
# cdplayer.ini store over profile files in memory, and the client against the loopback server.
ripvane_test(cddb_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/disc_identity_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/protocol_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/player_ini_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/client_test.cpp
  LIBS ripvane_cddb ripvane_cddb_testing
  LABELS cddb)
