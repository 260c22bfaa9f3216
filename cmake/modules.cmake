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

# ke_module(<name> [DEPS <target>...] [SYSLIBS <lib>...])
#   ke_<name>: a static library of every .cpp in the folder, for the layers
#   beneath and beside the toolkit (the PC model, the host, the test tool),
#   whose headers are included by their folder ("pc/pc.h").
function(ke_module name)
  cmake_parse_arguments(KM "" "" "DEPS;SYSLIBS;EXTRA" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND srcs ${KM_EXTRA})
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(ke_${name} STATIC ${srcs})
  target_include_directories(ke_${name} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
  if(KM_DEPS)
    target_link_libraries(ke_${name} PUBLIC ${KM_DEPS})
  endif()
  if(KM_SYSLIBS)
    target_link_libraries(ke_${name} PUBLIC ${KM_SYSLIBS})
  endif()
endfunction()

# The COST that puts a test that mostly waits ahead of the others in a ctest
# run (a fresh build has no timings of earlier runs to order by).
set(KE_WAITING_TEST_COST 100)

# One GoogleTest program per test folder, test_<name>, from every .cpp in it.
#   ke_test(<name> DEPS <target>... [WAITS])
# WAITS: the folder's tests wait on the real clock, a terminal, a browser or a
# sound server; ctest starts them before the rest (a run is as long as its
# longest test that starts last).
function(ke_test name)
  cmake_parse_arguments(KT "WAITS" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_include_directories(test_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(test_${name} PRIVATE ${KT_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # The test programs' own sources are not optimised: the code under test
  # comes from the libraries, built as the preset says, and the tests'
  # assertions and tables compile about a third faster at -O0.
  target_compile_options(test_${name} PRIVATE $<$<CONFIG:Release>:-O0>)
  # One translation unit per test program: the test framework's headers and
  # templates are compiled once instead of once per file. Helpers local to a
  # file therefore need names, or a namespace, of their own within the folder.
  # A source that includes the terminal library's headers compiles on its own:
  # those headers define macros named like ordinary words (lines, tone, clear).
  if(KE_UNITY)
    set_target_properties(test_${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    foreach(src ${srcs})
      file(STRINGS ${src} curses REGEX "^[ \t]*#[ \t]*include[ \t]*<(n?curses|term)\\.h>")
      if(curses)
        set_source_files_properties(${src} TARGET_DIRECTORY test_${name} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  # Case names only: a parameter's value is named by the case itself, never
  # appended as bytes. Tests must not beep: a program they start has its
  # speaker off unless the test chooses otherwise.
  set(cost 0)
  if(KT_WAITS)
    set(cost ${KE_WAITING_TEST_COST})
  endif()
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES TIMEOUT 300 ENVIRONMENT "PC_SPEAKER=off" COST ${cost})
  # A test folder may add dependencies or targets of its own (tests/<name>/extra.cmake).
  if(EXISTS ${CMAKE_SOURCE_DIR}/tests/${name}/extra.cmake)
    include(${CMAKE_SOURCE_DIR}/tests/${name}/extra.cmake)
  endif()
endfunction()
