# String and block primitives against plain reference loops.
# The primitives' source is compiled into the target so that AddressSanitizer
# checks inside it.
add_executable(fuzz_prim ${CMAKE_CURRENT_SOURCE_DIR}/prim_fuzz.cpp ${CMAKE_SOURCE_DIR}/str/prim.cpp)
target_compile_options(fuzz_prim PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_prim PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_prim PRIVATE ke_pc)
