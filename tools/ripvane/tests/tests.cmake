# The command-line host's tests: its own logic over a scripted control (both builds), and the
# program end to end against virtual drives (natively, and under Wine with the registered module).
ripvane_test(ripvane_cli_test
  SOURCES ${ripvane_dir}/tests/ripvane_text_test.cpp ${ripvane_dir}/tests/ripvane_commands_test.cpp
  LIBS ripvane_cli
  LABELS cli)
