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

# The identity over the real disc layer and the virtual drive, with the demo disc.
ripvane_test(cddb_identity_drive_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/identity_over_drive_test.cpp
  LIBS ripvane_cddb ripvane_disc ripvane_sim_frontends ripvane_sim_engine
  LABELS cddb disc sim)
add_dependencies(cddb_identity_drive_test ripvane_demo_disc)
target_compile_definitions(cddb_identity_drive_test PRIVATE
  RIPVANE_DEMO_DISC_DIR="${CMAKE_BINARY_DIR}/discs")

# The AccurateRip and MusicBrainz disc ids against published figures, SHA-1 against the
# standard's vectors, the AccurateRip database's reply, and the lookup over scripted sockets and
# against the loopback AccurateRip server.
ripvane_test(cddb_accuraterip_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/disc_ids_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/accuraterip_reply_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/accuraterip_client_test.cpp
  LIBS ripvane_cddb ripvane_cddb_testing
  LABELS cddb)
