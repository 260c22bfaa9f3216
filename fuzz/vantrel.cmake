# The script reader with random text, against the rules that it never reads
# out of bounds, and that every script it accepts reads back the same after
# being written out. The tool's sources are compiled in for the coverage
# counters.
add_executable(fuzz_vantrel_script ${CMAKE_CURRENT_SOURCE_DIR}/vantrel_script_fuzz.cpp
               ${CMAKE_SOURCE_DIR}/vantrel/script.cpp ${CMAKE_SOURCE_DIR}/vantrel/screen.cpp
               ${CMAKE_SOURCE_DIR}/vantrel/glyphs.cpp ${CMAKE_SOURCE_DIR}/vantrel/text.cpp)
target_include_directories(fuzz_vantrel_script PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(fuzz_vantrel_script PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_vantrel_script PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_vantrel_script PRIVATE ke_pc)
