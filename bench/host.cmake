# Bytes the terminal host sends for one echoed key and one scrolled count line.
add_executable(bench_host_bytes ${CMAKE_CURRENT_SOURCE_DIR}/host_bytes.cpp)
target_link_libraries(bench_host_bytes PRIVATE ke_host ke_pc benchmark::benchmark)
# Headless start to exit of keyecho against /bin/true, both as processes.
add_executable(bench_startup ${CMAKE_CURRENT_SOURCE_DIR}/startup.cpp)
target_link_libraries(bench_startup PRIVATE benchmark::benchmark)
target_compile_definitions(bench_startup PRIVATE KEYECHO_BIN="$<TARGET_FILE:keyecho>")
add_dependencies(bench_startup keyecho)
# A full repaint of a changed 25 x 80 screen through the host's output stage
# against ncurses doing the same, on the wide build the host links.
find_package(PkgConfig REQUIRED)
pkg_check_modules(KE_REPAINT_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
add_executable(bench_host_repaint ${CMAKE_CURRENT_SOURCE_DIR}/host_repaint.cpp)
target_link_libraries(bench_host_repaint PRIVATE ke_host ke_pc benchmark::benchmark
                      PkgConfig::KE_REPAINT_NCURSESW)
