# System services benchmarks: bench/sys_*.cpp, each its own program.
file(GLOB sys_bench_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sys_*.cpp)
foreach(src ${sys_bench_srcs})
  get_filename_component(name ${src} NAME_WE)
  add_executable(bench_${name} ${src})
  target_link_libraries(bench_${name} PRIVATE toolkit ke_pc benchmark::benchmark)
endforeach()
