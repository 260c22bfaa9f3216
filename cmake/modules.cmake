# How the source folders become libraries.
#
# The toolkit's folders (video, screen, str, sys, and the console and the tool
# hooks linked with them) are platform-free: their sources see the public
# headers under include/ and their own folder, nothing else. The few sources
# that talk to the PC model are the gates; each folder names its gates, and
# only the gates' object library of that folder sees and links the model.
#
# ke_toolkit_module(<name> [GATES <file>...])
#   ke_<name>_objs  OBJECT library of the folder's other .cpp files
#   ke_<name>_gate  OBJECT library of its gate files (when it has any)
# The libraries that users link (toolkit, ke_console) are made of these objects,
# so every source is compiled once.
# The folder's sources and gates are recorded for the layer check.
function(ke_toolkit_module name)
  cmake_parse_arguments(KM "" "" "GATES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(gates)
  foreach(g ${KM_GATES})
    list(APPEND gates ${CMAKE_CURRENT_SOURCE_DIR}/${g})
  endforeach()
  if(gates)
    list(REMOVE_ITEM srcs ${gates})
  endif()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(ke_${name}_objs OBJECT ${srcs})
  target_include_directories(ke_${name}_objs PRIVATE ${CMAKE_SOURCE_DIR}/include)
  if(gates)
    add_library(ke_${name}_gate OBJECT ${gates})
    target_include_directories(ke_${name}_gate PRIVATE ${CMAKE_SOURCE_DIR}/include)
    target_link_libraries(ke_${name}_gate PRIVATE ke_pc)
  endif()
  set_property(GLOBAL APPEND PROPERTY KE_GATE_SOURCES ${gates})
  set_property(GLOBAL APPEND PROPERTY KE_TOOLKIT_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# ke_module(<name> [DEPS <target>...] [SYSLIBS <lib>...] [UNITY [ALONE <file>...]])
#   ke_<name>: a static library of every .cpp in the folder, for the layers
#   beneath and beside the toolkit (the PC model, the host, the test tool),
#   whose headers are included by their folder ("pc/pc.h").
#   UNITY: its sources compile as one translation unit (ke_unity below),
#   except the ALONE ones.
function(ke_module name)
  cmake_parse_arguments(KM "UNITY" "" "DEPS;SYSLIBS;EXTRA;ALONE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs AND NOT KM_EXTRA)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(ke_${name} STATIC ${srcs} ${KM_EXTRA})
  # An EXTRA source stays an object of its own in the library, linked into a
  # program only when the program needs it.
  if(KM_UNITY)
    set(joined ${srcs})
    foreach(f ${KM_ALONE})
      list(REMOVE_ITEM joined ${CMAKE_CURRENT_SOURCE_DIR}/${f})
    endforeach()
    ke_unity(ke_${name} ${joined})
  endif()
  target_include_directories(ke_${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
  if(KM_DEPS)
    target_link_libraries(ke_${name} PUBLIC ${KM_DEPS})
  endif()
  if(KM_SYSLIBS)
    target_link_libraries(ke_${name} PUBLIC ${KM_SYSLIBS})
  endif()
endfunction()

# ke_unity(<target> <source>...)
# With KE_UNITY (on by default), the target's sources compile as one
# translation unit: headers and templates that every source uses are compiled
# once instead of once per file, which makes the build several times faster.
# Helpers local to a file therefore need names, or a namespace, of their own
# within the target. Sources that include the terminal library's headers go
# into a second unit of their own: those headers define macros named like
# ordinary words (lines, tone, clear).
function(ke_unity target)
  if(NOT KE_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(src ${ARGN})
    file(STRINGS ${src} curses REGEX "^[ \t]*#[ \t]*include[ \t]*<(n?curses|term)\\.h>")
    if(curses)
      set(group curses)
    else()
      set(group plain)
    endif()
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${target}_${group})
  endforeach()
endfunction()

# The COST that puts a test of a second or more (one that mostly waits, or
# runs a compiler or CMake) ahead of the others in a ctest run: a fresh build
# has no timings of earlier runs to order by, and a run lasts as long as the
# long test that starts last.
set(KE_LONG_TEST_COST 100)

# The test framework's header, precompiled once for all test programs, with
# their options. Only with KE_UNITY: the build that compiles every source on
# its own (the werror preset) also checks that each includes what it uses.
function(ke_test_pch)
  if(NOT KE_UNITY OR TARGET ke_test_pch)
    return()
  endif()
  add_library(ke_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(ke_test_pch PRIVATE GTest::gtest)
  target_compile_options(ke_test_pch PRIVATE $<$<CONFIG:Release>:-O0>)
  target_precompile_headers(ke_test_pch PRIVATE <gtest/gtest.h>)
endfunction()

# One GoogleTest program per test folder, test_<name>, from every .cpp in it.
#   ke_test(<name> DEPS <target>... [WAITS] [NO_SHARED_PCH])
# WAITS: the folder's tests wait on the real clock, a terminal, a browser or a
# sound server; ctest starts them before the rest (a run is as long as its
# longest test that starts last).
# NO_SHARED_PCH: a dependency brings preprocessor flags of its own (feature
# macros), which the shared test header was not built with; the program
# parses the header itself.
function(ke_test name)
  cmake_parse_arguments(KT "WAITS;NO_SHARED_PCH" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  ke_test_pch()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE ${KT_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The test programs' own sources are not optimised: the code under test
  # comes from the libraries, built as the preset says, and the tests'
  # assertions and tables compile about a third faster at -O0.
  target_compile_options(test_${name} PRIVATE $<$<CONFIG:Release>:-O0>)
  ke_unity(test_${name} ${srcs})
  if(KE_UNITY AND NOT KT_NO_SHARED_PCH)
    set_target_properties(test_${name} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ke_test_pch)
  endif()
  set(cost 0)
  if(KT_WAITS)
    set(cost ${KE_LONG_TEST_COST})
  endif()
  # Case names only: a parameter's value is named by the case itself, never
  # appended as bytes. Tests must not beep: a program they start has its
  # speaker off unless the test chooses otherwise.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 ENVIRONMENT "PC_SPEAKER=off" COST ${cost})
  # A test folder may add dependencies or targets of its own (tests/<name>/extra.cmake).
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${name}/extra.cmake)
    include(${CMAKE_SOURCE_DIR}/tests/${name}/extra.cmake)
  endif()
endfunction()
