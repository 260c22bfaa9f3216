# The recorded sessions of the sample, played back against both builds, and
# the tool's command on bad scripts and misbehaving programs.
add_dependencies(test_vantrel vantrel keyecho keyecho-testmode)
target_link_libraries(test_vantrel PRIVATE ke_vantrel_report)

set(vt_expect ${CMAKE_SOURCE_DIR}/tests/vantrel/expect.sh)
set(vt_work ${CMAKE_BINARY_DIR}/tests/vantrel_work)
file(MAKE_DIRECTORY ${vt_work})
# The scripts are played from copies in the build tree: a failing play writes
# NAME.actual.vt beside its script, which must not land in the sources.
set(vt_scripts ${vt_work}/scripts)
set(vt_data ${vt_work}/data)
file(GLOB vt_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/scripts/*.vt ${CMAKE_SOURCE_DIR}/tests/vantrel/data/*.vt)
foreach(f ${vt_sources})
  get_filename_component(dir ${f} DIRECTORY)
  get_filename_component(name ${f} NAME)
  if(dir MATCHES "/data$")
    configure_file(${f} ${vt_data}/${name} COPYONLY)
  else()
    configure_file(${f} ${vt_scripts}/${name} COPYONLY)
  endif()
endforeach()

function(vantrel_test name)
  add_test(NAME vantrel.${name} COMMAND ${ARGN})
  set_tests_properties(vantrel.${name} PROPERTIES TIMEOUT 60 COST ${KE_LONG_TEST_COST}
    ENVIRONMENT "PC_PRINTER=${vt_work}/${name}_lpt1.txt;PC_PROFILE=vga")
endfunction()

# The recorded sessions, through the function a project using the toolkit calls.
include(${CMAKE_SOURCE_DIR}/cmake/VantrelTests.cmake)
vantrel_add_tests(DIR ${vt_scripts} GLOB keyecho_session.vt PROGRAM keyecho PREFIX vantrel.recorded
  ENVIRONMENT "PC_PRINTER=${vt_work}/recorded_hooked_lpt1.txt;PC_PROFILE=vga")
vantrel_add_tests(DIR ${vt_scripts} GLOB keyecho_testmode_session.vt PROGRAM keyecho-testmode ARGS test_mode
  PREFIX vantrel.recorded ENVIRONMENT "PC_PRINTER=${vt_work}/recorded_testmode_lpt1.txt;PC_PROFILE=vga")
vantrel_test(play_testmode_without_hooks ${vt_expect} 0 "compared the final screen only"
  -- $<TARGET_FILE:vantrel> play ${vt_scripts}/keyecho_testmode_nohooks.vt -- $<TARGET_FILE:keyecho-testmode>)
# Keys and the final screen only: the hooked build ends the same way.
vantrel_test(play_nohooks_session_on_hooked_build $<TARGET_FILE:vantrel> play
  ${vt_scripts}/keyecho_testmode_nohooks.vt -- $<TARGET_FILE:keyecho>)
# The hooked build's session against the test-mode build: the F1 lines are
# numbered differently and no breakpoint notice is printed.
vantrel_test(hooked_session_fails_on_testmode ${vt_expect} 1
  "keyecho_session.vt:408: step 7, after key F1 \\(step 6\\): the screen differs$"
  "^  row  0  expected \\|count = 78  "
  "^          actual   \\|count = 77  "
  "keyecho_session.vt:522: step 9, after key \"b\": the printer output differs$"
  "^  expected \"doing breakpoint\\\\r\\\\n\"$"
  -- $<TARGET_FILE:vantrel> play ${vt_scripts}/keyecho_session.vt -- $<TARGET_FILE:keyecho-testmode> test_mode)
# Ctrl+Break typed by a script: keyecho's next DOS call takes it as a Ctrl-C.
vantrel_test(play_ctrl_break_session $<TARGET_FILE:vantrel> play ${vt_scripts}/keyecho_ctrl_break.vt
  -- $<TARGET_FILE:keyecho>)
vantrel_test(altered_script_shows_the_diff ${CMAKE_SOURCE_DIR}/tests/vantrel/altered.sh
  $<TARGET_FILE:vantrel> ${vt_scripts}/keyecho_session.vt ${vt_work} -- $<TARGET_FILE:keyecho>)

# Bad scripts: a clear message with the line, status 2, and no run (the
# program named does not exist, so a run would fail differently).
function(vantrel_bad_script n msg)
  vantrel_test(bad_script_${n} ${vt_expect} 2 "${msg}"
    -- $<TARGET_FILE:vantrel> play ${vt_data}/${n}.vt -- ${vt_work}/no-such-program)
endfunction()
vantrel_bad_script(unknown_key "unknown_key.vt:4: unknown key name \"Hyper\\+Q\"")
vantrel_bad_script(step_count "step_count.vt:2: the script declares 3 steps but has 2")
vantrel_bad_script(bad_screen "bad_screen.vt:4: screen row 0 has 4 cells, expected 3")

vantrel_test(program_waiting_for_more_keys ${vt_expect} 1
  "step 3: the program waits for a key but the script has only 2 steps"
  -- $<TARGET_FILE:vantrel> play ${vt_data}/too_few_keys.vt -- $<TARGET_FILE:keyecho>)
vantrel_test(program_ending_early ${vt_expect} 1
  "step 3, after key F10 \\(step 2\\): the program ended \\(exit status 0\\) before reading this key\\; the script has 3 steps"
  -- $<TARGET_FILE:vantrel> play ${vt_data}/too_many_keys.vt -- $<TARGET_FILE:keyecho>)
# A program that never reads a key is ended after the time limit.
vantrel_test(program_reading_no_key_times_out ${vt_expect} 1
  "step 1: the program read no key within 1 s"
  -- $<TARGET_FILE:vantrel> play --timeout 1 ${vt_data}/one_key.vt -- sleep 30)
# Busy past the script's last key: the report says so rather than naming a
# step the script does not have.
vantrel_test(program_busy_after_the_last_key ${vt_expect} 1
  "step 1 was the script's last key\\; the program neither ended nor waited for another key within 1 s"
  -- $<TARGET_FILE:vantrel> play --show --timeout 1 ${vt_data}/busy_after_last_key.vt -- $<TARGET_FILE:keyecho>)
# Holding a key back for the recorded pace is no silence of the program.
vantrel_test(recorded_pause_longer_than_the_time_limit ${vt_expect} 0 "^PASS"
  -- $<TARGET_FILE:vantrel> play --show --timeout 1 ${vt_data}/long_pause.vt -- $<TARGET_FILE:keyecho>)
vantrel_test(timeout_without_its_value ${vt_expect} 2 "--timeout takes 1..86400 seconds"
  -- $<TARGET_FILE:vantrel> play ${vt_data}/one_key.vt --timeout)
# The value is read as the settings read their numbers: digits alone, in range.
foreach(case "zero=0" "above_a_day=86401" "a_sign=+5" "a_blank= 5" "a_unit=5s")
  string(REGEX MATCH "^[^=]*" name "${case}")
  string(REGEX REPLACE "^[^=]*=" "" bad "${case}")
  vantrel_test(timeout_refuses_${name} ${vt_expect} 2 "--timeout takes 1..86400 seconds"
    -- $<TARGET_FILE:vantrel> play ${vt_data}/one_key.vt --timeout "${bad}")
endforeach()
# The report file's path travels in the comma-separated tool setting.
file(MAKE_DIRECTORY "${vt_work}/tmp,dir")
vantrel_test(temp_dir_with_a_comma $<TARGET_FILE:vantrel> play ${vt_scripts}/keyecho_testmode_session.vt
  -- $<TARGET_FILE:keyecho-testmode> test_mode)
set_property(TEST vantrel.temp_dir_with_a_comma APPEND PROPERTY ENVIRONMENT "TMPDIR=${vt_work}/tmp,dir")
# A program outside the PC host never reports.
vantrel_test(program_without_the_tool ${vt_expect} 1 "before the tool could report"
  -- $<TARGET_FILE:vantrel> play ${vt_data}/one_key.vt -- true)

# The command's own tests drive the real launcher and the sample.
target_compile_definitions(test_vantrel PRIVATE
  VANTREL_BIN="$<TARGET_FILE:vantrel>"
  KEYECHO_BIN="$<TARGET_FILE:keyecho>"
  KEYECHO_TESTMODE_BIN="$<TARGET_FILE:keyecho-testmode>"
  SCRIPTS_DIR="${CMAKE_SOURCE_DIR}/tests/scripts")
# Writes that fail (a kill, a full disk) at a chosen byte, preloaded into the
# launcher. The sanitizers' run-time must come first, so those builds go
# without it.
if(NOT KE_SANITIZE)
  add_library(ke_write_fault MODULE ${CMAKE_SOURCE_DIR}/tests/vantrel/preload/write_fault.c)
  target_link_libraries(ke_write_fault PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_vantrel ke_write_fault)
  target_compile_definitions(test_vantrel PRIVATE WRITE_FAULT_LIB="$<TARGET_FILE:ke_write_fault>")
endif()

# Reports, suites, key names and screenshots.
include(${CMAKE_SOURCE_DIR}/tests/vantrel/reports.cmake)
