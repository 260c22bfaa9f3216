# The command's reports, suites, key names and screenshots, end to end.
set(vt_reports ${CMAKE_SOURCE_DIR}/tests/vantrel)

vantrel_test(suite_over_a_folder_in_parallel ${vt_reports}/suite.sh $<TARGET_FILE:vantrel>
  ${vt_reports}/junit.xsd ${vt_scripts}/keyecho_session.vt ${vt_data}/unknown_key.vt ${vt_work}/suite_run
  -- $<TARGET_FILE:keyecho>)
vantrel_test(readme_key_names_are_the_key_table ${vt_reports}/readme_keys.sh $<TARGET_FILE:vantrel>
  ${CMAKE_SOURCE_DIR}/README.md)
vantrel_test(shot_of_keyecho ${vt_reports}/shot.sh $<TARGET_FILE:vantrel> ${vt_work}/shot_run
  -- $<TARGET_FILE:keyecho>)
vantrel_test(readme_screenshot_is_what_shot_draws ${vt_reports}/readme_shot.sh $<TARGET_FILE:vantrel>
  ${CMAKE_SOURCE_DIR}/docs/keyecho_shot.vt ${CMAKE_SOURCE_DIR}/docs/keyecho.png ${vt_work}/shot_run
  -- $<TARGET_FILE:keyecho>)
vantrel_test(terminal_report_in_tmux ${vt_reports}/tty_report.sh $<TARGET_FILE:vantrel>
  ${vt_scripts}/keyecho_session.vt ${vt_work}/tty_run -- $<TARGET_FILE:keyecho>)
file(MAKE_DIRECTORY ${vt_work}/suite_run ${vt_work}/shot_run ${vt_work}/tty_run)
vantrel_test(keys_takes_nothing ${vt_expect} 2 "keys takes nothing" -- $<TARGET_FILE:vantrel> keys extra)
vantrel_test(bad_report_options ${vt_expect} 2 "-j takes the number of scripts" --
  $<TARGET_FILE:vantrel> play ${vt_data}/one_key.vt -j 0 -- true)
# The CMake function as the installed package ships it (the prefix the
# example's fixture installs).
add_test(NAME vantrel.add_tests_from_the_installed_package
  COMMAND ${CMAKE_SOURCE_DIR}/tests/vantrel/add_tests.sh ${CMAKE_BINARY_DIR}/tests/examples/prefix
          ${vt_scripts} $<TARGET_FILE:keyecho> ${vt_work}/add_tests_project)
set_tests_properties(vantrel.add_tests_from_the_installed_package PROPERTIES TIMEOUT 120 COST ${KE_LONG_TEST_COST}
  FIXTURES_REQUIRED example_clock RESOURCE_LOCK example_prefix)
