# StrVFmt with random formats, sizes and argument bytes (plain lists and
# packs), StrParseInt with random texts, and the field edits with random sizes.
# The formatter's sources are compiled into the target so that AddressSanitizer
# and the coverage counters see inside them.
add_executable(fuzz_str ${CMAKE_CURRENT_SOURCE_DIR}/str_fuzz.cpp
               ${CMAKE_SOURCE_DIR}/str/strfmt.cpp ${CMAKE_SOURCE_DIR}/str/num.cpp
               ${CMAKE_SOURCE_DIR}/str/prim.cpp)
target_compile_options(fuzz_str PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_str PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_str PRIVATE ke_pc)
