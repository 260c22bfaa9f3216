# Bytes the terminal host sends for one echoed key and one scrolled count line.
add_executable(bench_host_bytes ${CMAKE_CURRENT_SOURCE_DIR}/host_bytes.cpp)
target_link_libraries(bench_host_bytes PRIVATE ke_host ke_pc benchmark::benchmark)
