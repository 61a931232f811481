# Registration under Wine: the registrar on its own against a scratch key, and the built module
# registered and removed with regsvr32 in a Wine prefix of its own (so that no other test sees
# the keys come and go).
ripvane_test(registrar_test
  SOURCES tests/registrar_test.cpp registrar.cpp text_conversion.cpp
  LIBS oleaut32 advapi32
  LABELS com)

add_test(NAME registration_test
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/registration_test.sh
          $<TARGET_FILE:KestrinRipvane> ${CMAKE_BINARY_DIR}/registration-prefix)
set_tests_properties(registration_test PROPERTIES
  LABELS "win32;com"
  RESOURCE_LOCK registry
  TIMEOUT 300)
