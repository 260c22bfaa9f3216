# Recorded Vantrel sessions as CTest tests.
#
#   vantrel_add_tests(DIR <folder> PROGRAM <target or path> [ARGS <arg>...]
#                     [GLOB <pattern>...] [PREFIX <name>] [VANTREL <path>]
#                     [OPTIONS <play option>...] [ENVIRONMENT <NAME=value>...]
#                     [TIMEOUT <seconds>])
#
# Adds one test per script of the folder (the files matching GLOB, *.vt by
# default, never the NAME.actual.vt a failed run leaves), named
# <PREFIX>.<script name without .vt> (PREFIX: vantrel), that runs
#
#   vantrel play <script> <OPTIONS> -- <program> <ARGS>
#
# PROGRAM is a target of the project (its file is used) or a path. VANTREL is
# the vantrel command: by default the project's own target `vantrel` when it
# has one, else the one installed beside this file's package, else the first
# `vantrel` on the PATH. A new script in the folder becomes a test at the next
# configure (the folder is watched).
set(_vantrel_tests_dir ${CMAKE_CURRENT_LIST_DIR})

function(vantrel_add_tests)
  cmake_parse_arguments(VT "" "DIR;PROGRAM;PREFIX;VANTREL;TIMEOUT" "ARGS;GLOB;OPTIONS;ENVIRONMENT" ${ARGN})
  if(NOT VT_DIR OR NOT VT_PROGRAM)
    message(FATAL_ERROR "vantrel_add_tests: DIR and PROGRAM are required")
  endif()
  if(NOT IS_ABSOLUTE "${VT_DIR}")
    set(VT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/${VT_DIR})
  endif()
  if(NOT IS_DIRECTORY "${VT_DIR}")
    message(FATAL_ERROR "vantrel_add_tests: ${VT_DIR} is no folder")
  endif()
  if(NOT VT_PREFIX)
    set(VT_PREFIX vantrel)
  endif()
  if(NOT VT_GLOB)
    set(VT_GLOB "*.vt")
  endif()
  if(NOT VT_TIMEOUT)
    set(VT_TIMEOUT 120)
  endif()

  if(VT_VANTREL)
    set(vantrel_cmd ${VT_VANTREL})
  elseif(TARGET vantrel)
    set(vantrel_cmd $<TARGET_FILE:vantrel>)
  else()
    find_program(VANTREL_EXECUTABLE vantrel HINTS ${_vantrel_tests_dir}/../../../bin)
    if(NOT VANTREL_EXECUTABLE)
      message(FATAL_ERROR "vantrel_add_tests: no vantrel command found (give VANTREL <path>)")
    endif()
    set(vantrel_cmd ${VANTREL_EXECUTABLE})
  endif()
  if(TARGET ${VT_PROGRAM})
    set(program $<TARGET_FILE:${VT_PROGRAM}>)
  else()
    set(program ${VT_PROGRAM})
  endif()

  set(patterns)
  foreach(p ${VT_GLOB})
    list(APPEND patterns ${VT_DIR}/${p})
  endforeach()
  file(GLOB scripts CONFIGURE_DEPENDS ${patterns})
  list(SORT scripts)
  foreach(script ${scripts})
    get_filename_component(file ${script} NAME)
    if(file MATCHES "\\.actual\\.vt$")
      continue()
    endif()
    string(REGEX REPLACE "\\.vt$" "" name "${file}")
    add_test(NAME ${VT_PREFIX}.${name}
             COMMAND ${vantrel_cmd} play ${script} ${VT_OPTIONS} -- ${program} ${VT_ARGS})
    set_tests_properties(${VT_PREFIX}.${name} PROPERTIES TIMEOUT ${VT_TIMEOUT})
    if(VT_ENVIRONMENT)
      set_tests_properties(${VT_PREFIX}.${name} PROPERTIES ENVIRONMENT "${VT_ENVIRONMENT}")
    endif()
  endforeach()
endfunction()
