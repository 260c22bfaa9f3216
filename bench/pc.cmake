# The PC model's BIOS video service: a software interrupt round trip, teletype
# output against plain memory writes of the same cells, and a full-screen scroll.
add_executable(bench_pc ${CMAKE_CURRENT_SOURCE_DIR}/pc_video.cpp)
target_link_libraries(bench_pc PRIVATE ke_pc benchmark::benchmark)
