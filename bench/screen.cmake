# Screen writer: 25 lines of 80 characters with caret codes through ScrPrintAt
# and the BIOS output handler, against the same text through ncurses, its
# narrow build (libncurses-dev ships it beside the wide one).
find_package(PkgConfig REQUIRED)
pkg_check_modules(KE_SCREEN_NCURSES REQUIRED IMPORTED_TARGET ncurses)
add_executable(bench_screen ${CMAKE_CURRENT_SOURCE_DIR}/screen_print.cpp)
target_link_libraries(bench_screen PRIVATE toolkit ke_pc benchmark::benchmark
                      PkgConfig::KE_SCREEN_NCURSES)
