# StrFmt engine against the C library's snprintf on the same mix of directives.
add_executable(bench_strfmt ${CMAKE_CURRENT_SOURCE_DIR}/strfmt_vs_snprintf.cpp)
target_link_libraries(bench_strfmt PRIVATE toolkit benchmark::benchmark)
