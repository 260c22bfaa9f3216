# Vantrel's memory: bytes per step of a script without screens, and the peak
# resident memory of a million-step play.
add_executable(bench_vantrel_memory ${CMAKE_CURRENT_SOURCE_DIR}/vantrel_memory.cpp)
target_link_libraries(bench_vantrel_memory PRIVATE ke_vantrel ke_pc benchmark::benchmark)
