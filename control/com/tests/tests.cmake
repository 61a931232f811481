# The server as C++ clients see it, under Wine. The programs load KestrinRipvane.DLL from their
# own folder (bin/) and create the control through its DllGetClassObject; with
# RIPVANE_VIRTUAL_DRIVES empty and no pass-through devices the control finds no drive.
set(com_test_support ${CMAKE_CURRENT_LIST_DIR}/com_test_support.cpp)

ripvane_test(com_server_test
  SOURCES
    ${com_test_support}
    ${CMAKE_CURRENT_LIST_DIR}/object_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/events_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/presentation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/inplace_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/release_in_event_test.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid gdi32 user32
  LABELS com)
add_dependencies(com_server_test KestrinRipvane)
set_tests_properties(com_server_test PROPERTIES ENVIRONMENT "RIPVANE_VIRTUAL_DRIVES=")

# What needs the class's registry entries registers the module for the length of the program;
# the lock keeps it apart from other programs that read or change the class entries.
ripvane_test(com_registered_test
  SOURCES ${com_test_support} ${CMAKE_CURRENT_LIST_DIR}/registered_test.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid gdi32 user32
  LABELS com LOCK registry)
add_dependencies(com_registered_test KestrinRipvane)
set_tests_properties(com_registered_test PROPERTIES ENVIRONMENT "RIPVANE_VIRTUAL_DRIVES=")

# Event delivery on a connection point of its own, without the module.
ripvane_test(com_event_delivery_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/event_delivery_test.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/connection_point.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/event_delivery.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid
  LABELS com)

# The control over virtual drives of its own making (the test writes the drives file).
ripvane_test(com_drives_test
  SOURCES ${com_test_support} ${CMAKE_CURRENT_LIST_DIR}/drives_test.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid gdi32 user32
  LABELS com)
# The drives come from the virtual drive's WNASPI32.DLL, which the build puts beside the test.
add_dependencies(com_drives_test KestrinRipvane ripvane_wnaspi32)

# Several controls in one program over the virtual drives: the driver they share and the
# media-check timer each one has.
ripvane_test(com_multi_control_test
  SOURCES ${com_test_support} ${CMAKE_CURRENT_LIST_DIR}/multi_control_test.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid gdi32 user32
  LABELS com)
add_dependencies(com_multi_control_test KestrinRipvane ripvane_wnaspi32)

# The control object built into the program over the core's doubles: events fired where the
# members and the media-check timer fire them.
ripvane_test(com_object_release_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/object_release_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ripvane_object.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ripvane_automation.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ripvane_ole.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ripvane_persist.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/connection_point.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/event_delivery.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_services.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/drawing.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/module.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/text_conversion.cpp
  LIBS ripvane_idl ripvane_control_test_support ripvane_dispatch ripvane_control ripvane_disc
       ripvane_log ripvane_platform ole32 oleaut32 uuid gdi32 user32
  LABELS com)

# A client that releases the control inside the events of its members, over a virtual drive of
# the test's own making.
ripvane_test(com_release_in_member_event_test
  SOURCES ${com_test_support} ${CMAKE_CURRENT_LIST_DIR}/release_in_member_event_test.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid gdi32 user32
  LABELS com)
add_dependencies(com_release_in_member_event_test KestrinRipvane ripvane_wnaspi32)

# The demo disc through the module and the virtual drive's WNASPI32.DLL: every audio track to a
# WAV file and through ReadTrack, against the disc image.
ripvane_test(com_grab_client_test
  SOURCES ${com_test_support} ${CMAKE_CURRENT_LIST_DIR}/grab_client_test.cpp
  LIBS ripvane_idl ole32 oleaut32 uuid gdi32 user32
  LABELS com)
add_dependencies(com_grab_client_test KestrinRipvane ripvane_wnaspi32 ripvane_demo_disc)
target_compile_definitions(com_grab_client_test PRIVATE
  RIPVANE_DEMO_DISC_DIR="${CMAKE_BINARY_DIR}/discs")
