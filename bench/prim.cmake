# Toolkit primitives against the C library functions they stand beside.
add_executable(bench_prim ${CMAKE_CURRENT_SOURCE_DIR}/prim_vs_libc.cpp)
target_link_libraries(bench_prim PRIVATE toolkit benchmark::benchmark)
