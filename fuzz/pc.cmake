# The PC model's BIOS and DOS services, ports and memory with random
# registers on every machine profile. The model's sources are compiled into the
# target so that AddressSanitizer and the coverage counters see inside them.
file(GLOB KE_FUZZ_PC_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/pc/*.cpp)
add_executable(fuzz_pc ${CMAKE_CURRENT_SOURCE_DIR}/pc_fuzz.cpp ${KE_FUZZ_PC_SRCS})
target_include_directories(fuzz_pc PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(fuzz_pc PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_pc PRIVATE -fsanitize=fuzzer,address,undefined)
