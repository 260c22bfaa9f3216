# The terminal key decoder with random input bytes (and random time-outs),
# against the rule that it ends every sequence, gives only codes of the PC
# key table and never reads past the input. Its sources are compiled in for
# the coverage counters.
add_executable(fuzz_host_keys ${CMAKE_CURRENT_SOURCE_DIR}/host_keys_fuzz.cpp
               ${CMAKE_SOURCE_DIR}/host/keys.cpp ${CMAKE_SOURCE_DIR}/host/glyphs.cpp)
target_include_directories(fuzz_host_keys PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(fuzz_host_keys PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_host_keys PRIVATE -fsanitize=fuzzer,address,undefined)
find_package(PkgConfig REQUIRED)
pkg_check_modules(KE_FUZZ_NCURSESW REQUIRED IMPORTED_TARGET ncursesw)
target_link_libraries(fuzz_host_keys PRIVATE ke_pc PkgConfig::KE_FUZZ_NCURSESW)
