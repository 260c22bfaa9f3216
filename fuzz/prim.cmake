# String and block primitives against plain reference loops.
add_executable(fuzz_prim ${CMAKE_CURRENT_SOURCE_DIR}/prim_fuzz.cpp)
target_compile_options(fuzz_prim PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_prim PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_prim PRIVATE ke_str)
