# The end-to-end tests start the real programs as child processes.
add_dependencies(test_e2e keyecho keyecho-testmode)
target_compile_definitions(test_e2e PRIVATE
  KEYECHO_BIN="$<TARGET_FILE:keyecho>"
  KEYECHO_TESTMODE_BIN="$<TARGET_FILE:keyecho-testmode>")
# Key scripts and screen dumps are the test tool's formats.
target_link_libraries(test_e2e PRIVATE ke_vantrel ke_vantrel_report)
# A preloaded allocator that fails once on demand, to end a program through
# its untrapped-error report in a real terminal. A sanitizer's own allocator
# cannot be replaced this way, so those builds go without it.
if(NOT KE_SANITIZE)
  add_library(ke_heap_fail MODULE ${CMAKE_SOURCE_DIR}/tests/e2e/preload/heap_fail.c)
  target_link_libraries(ke_heap_fail PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_e2e ke_heap_fail)
  target_compile_definitions(test_e2e PRIVATE HEAP_FAIL_LIB="$<TARGET_FILE:ke_heap_fail>")
endif()
# A PC program that sets 40-column and 43-row screens, for the terminal tests.
add_executable(ke_screens ${CMAKE_SOURCE_DIR}/tests/e2e/screens/screens.cpp)
target_link_libraries(ke_screens PRIVATE toolkit ke_host_start)
add_dependencies(test_e2e ke_screens)
target_compile_definitions(test_e2e PRIVATE SCREENS_BIN="$<TARGET_FILE:ke_screens>")
# A program of the PC host that plays known tunes for the speaker's tests.
add_executable(ke_tunes ${CMAKE_SOURCE_DIR}/tests/e2e/tunes/tunes.cpp)
target_link_libraries(ke_tunes PRIVATE toolkit ke_host_start)
add_dependencies(test_e2e ke_tunes)
target_compile_definitions(test_e2e PRIVATE TUNES_BIN="$<TARGET_FILE:ke_tunes>")
# The test tool's command, whose play runs are silent unless told otherwise.
add_dependencies(test_e2e vantrel)
target_compile_definitions(test_e2e PRIVATE VANTREL_BIN="$<TARGET_FILE:vantrel>")
# The observed build: the hooked build's object with its gates and printf
# wrapped, reporting hooks, key reads and printed lines with the DOS clock's
# time (tests/e2e/observe/observe.cpp).
add_executable(keyecho-observed ${CMAKE_SOURCE_DIR}/tests/e2e/observe/observe.cpp)
target_include_directories(keyecho-observed PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(keyecho-observed PRIVATE ke_keyecho_obj ke_app ke_console toolkit ke_host_start ke_pc)
target_link_options(keyecho-observed PRIVATE -Wl,--wrap=_Z12SyVectorCallsPK12SyVectorRegsPS_
                    -Wl,--wrap=_Z11VidBiosCallsPtS_S_S_S_ -Wl,--wrap=printf)
add_dependencies(test_e2e keyecho-observed)
target_compile_definitions(test_e2e PRIVATE KEYECHO_OBSERVED_BIN="$<TARGET_FILE:keyecho-observed>")
