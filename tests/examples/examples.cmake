# The programs of examples/ are built the way a user builds them: against the
# toolkit installed into a fresh prefix, from a separate CMake project. The
# build is a test fixture; the programs then run under the host.
set(ke_example_work ${CMAKE_BINARY_DIR}/tests/examples)
file(MAKE_DIRECTORY ${ke_example_work})
set(ke_example_flags "")
if(KE_SANITIZE)
  set(ke_example_flags "-fsanitize=address,undefined -fno-sanitize-recover=undefined")
endif()

add_test(NAME example.clock_builds_against_the_installed_package
  COMMAND ${CMAKE_SOURCE_DIR}/tests/examples/build_against_install.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_SOURCE_DIR}/examples/clock ${ke_example_work} ${CMAKE_CXX_COMPILER} "${ke_example_flags}")
set_tests_properties(example.clock_builds_against_the_installed_package PROPERTIES
  TIMEOUT 300 FIXTURES_SETUP example_clock RESOURCE_LOCK example_prefix COST ${KE_LONG_TEST_COST})

# A first project of a user's on every public header: no C++ standard of its
# own, the README's targets; built and run against the installed package.
add_test(NAME example.every_header_builds_against_the_installed_package
  COMMAND ${CMAKE_SOURCE_DIR}/tests/examples/build_against_install.sh ${CMAKE_BINARY_DIR}
          ${CMAKE_SOURCE_DIR}/tests/examples/every_header ${ke_example_work} ${CMAKE_CXX_COMPILER}
          "${ke_example_flags}")
set_tests_properties(example.every_header_builds_against_the_installed_package PROPERTIES
  TIMEOUT 300 RESOURCE_LOCK example_prefix COST ${KE_LONG_TEST_COST})

set(ke_clock ${ke_example_work}/build-clock/clock)
# The recorded session (month paging, the stopwatch, the date passing
# midnight into a leap day's next month) played back under the host.
add_test(NAME example.clock_plays_its_recorded_session
  COMMAND $<TARGET_FILE:vantrel> play ${CMAKE_SOURCE_DIR}/examples/clock/sessions/clock.vt -- ${ke_clock})
# The build of the same source through pkg-config runs the session too.
add_test(NAME example.clock_built_with_pkg_config_plays_the_session
  COMMAND $<TARGET_FILE:vantrel> play ${CMAKE_SOURCE_DIR}/examples/clock/sessions/clock.vt
          -- ${ke_clock}-pkgconfig)
foreach(t example.clock_plays_its_recorded_session example.clock_built_with_pkg_config_plays_the_session)
  set_tests_properties(${t} PROPERTIES TIMEOUT 60 FIXTURES_REQUIRED example_clock
    ENVIRONMENT "PC_PROFILE=vga;PC_CLOCK=virtual:2028-02-29T23:59:59.90")
endforeach()

# Every public header stands on its own.
file(GLOB ke_public_headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/include/toolkit/*.h)
foreach(h ${ke_public_headers})
  get_filename_component(name ${h} NAME_WE)
  add_test(NAME header.${name}_compiles_alone
    COMMAND ${CMAKE_SOURCE_DIR}/tests/examples/header_alone.sh ${CMAKE_CXX_COMPILER}
            ${CMAKE_SOURCE_DIR}/include toolkit/${name}.h)
  set_tests_properties(header.${name}_compiles_alone PROPERTIES COST ${KE_LONG_TEST_COST})
endforeach()
