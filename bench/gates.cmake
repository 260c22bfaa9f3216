# The toolkit's interrupt gates (SyIntCall, VidBiosCall, ConInterrupt) against
# the same calls made through the PC model's general software-interrupt entry.
add_executable(bench_gates ${CMAKE_CURRENT_SOURCE_DIR}/gates.cpp)
target_link_libraries(bench_gates PRIVATE toolkit ke_console ke_pc benchmark::benchmark)
