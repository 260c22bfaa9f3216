# The end-to-end tests start the real programs as child processes.
add_dependencies(test_e2e keyecho keyecho-testmode)
target_compile_definitions(test_e2e PRIVATE
  KEYECHO_BIN="$<TARGET_FILE:keyecho>"
  KEYECHO_TESTMODE_BIN="$<TARGET_FILE:keyecho-testmode>")
# Key scripts and screen dumps are the test tool's formats.
target_link_libraries(test_e2e PRIVATE ke_vantrel)
