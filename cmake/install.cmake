# `cmake --install <build> --prefix <dir>`: the toolkit's public headers and
# libraries, the programs, the man pages, a CMake package and pkg-config files.
#
#   find_package(keyecho-toolkit 1.0 REQUIRED)
#   target_link_libraries(app PRIVATE toolkit::toolkit toolkit::console toolkit::hooks toolkit::host)
#
# toolkit::toolkit  video, screen, str and sys with their gates (needs toolkit::pc)
# toolkit::console  console primitives and printer print
# toolkit::hooks    SyVectorCall, the tool hooks
# toolkit::pc       the PC model the gates talk to
# toolkit::host     the Linux terminal host with its start-up: link it into a
#                   program to run it in a terminal (boots the model before main)
include(CMakePackageConfigHelpers)

set(ke_pkg keyecho-toolkit)
set(ke_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/${ke_pkg})

set_target_properties(toolkit PROPERTIES OUTPUT_NAME keyecho-toolkit EXPORT_NAME toolkit)
set_target_properties(ke_console PROPERTIES OUTPUT_NAME keyecho-console EXPORT_NAME console)
set_target_properties(ke_app PROPERTIES OUTPUT_NAME keyecho-hooks EXPORT_NAME hooks)
set_target_properties(ke_pc PROPERTIES OUTPUT_NAME keyecho-pc EXPORT_NAME pc)
set_target_properties(ke_vantrel PROPERTIES OUTPUT_NAME keyecho-vantrel EXPORT_NAME vantrel)
set_target_properties(ke_host PROPERTIES OUTPUT_NAME keyecho-host EXPORT_NAME host_core)
set_target_properties(ke_host_start PROPERTIES EXPORT_NAME host)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/toolkit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS toolkit ke_console ke_app ke_pc ke_vantrel ke_host ke_host_start
        EXPORT ${ke_pkg}-targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS keyecho keyecho-testmode vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT ${ke_pkg}-targets NAMESPACE toolkit:: DESTINATION ${ke_cmakedir})

# Man pages: built from man/*.scd and installed to man<section>/ by
# man/CMakeLists.txt.

# CMake helpers shipped with the package: vantrel_add_tests, the recorded
# sessions of a program as tests (it finds the installed vantrel).
set(ke_pkg_helpers VantrelTests.cmake)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/VantrelTests.cmake DESTINATION ${ke_cmakedir})

configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/package-config.cmake.in
  ${CMAKE_BINARY_DIR}/${ke_pkg}-config.cmake INSTALL_DESTINATION ${ke_cmakedir})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/${ke_pkg}-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/${ke_pkg}-config.cmake
              ${CMAKE_BINARY_DIR}/${ke_pkg}-config-version.cmake DESTINATION ${ke_cmakedir})

# pkg-config: keyecho-toolkit (the libraries) and keyecho-toolkit-host (what a
# program of the terminal host links besides).
# The files find the prefix from their own place, so the tree can be moved.
file(RELATIVE_PATH KE_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KE_PC_TO_PREFIX "${KE_PC_TO_PREFIX}")
foreach(pc_name ${ke_pkg} ${ke_pkg}-host)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/${pc_name}.pc.in ${CMAKE_BINARY_DIR}/${pc_name}.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/${pc_name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
