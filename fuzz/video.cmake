# The video adapter layer over the PC model: random sequences of mode
# switches, fills, cursor, page and shape calls on every machine profile.
# The layer's and the model's sources are compiled into the target so the
# sanitizers and the coverage counters see inside both.
file(GLOB KE_FUZZ_VIDEO_SRCS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/pc/*.cpp
     ${CMAKE_SOURCE_DIR}/video/*.cpp)
add_executable(fuzz_video ${CMAKE_CURRENT_SOURCE_DIR}/video_fuzz.cpp ${KE_FUZZ_VIDEO_SRCS})
target_include_directories(fuzz_video PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(fuzz_video PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_video PRIVATE -fsanitize=fuzzer,address,undefined)
