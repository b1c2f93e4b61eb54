# Grid benchmarks: filling a parameter-table-sized grid and repainting a visible page.
if(TARGET vaskora_ui_gui)
  add_executable(bench_grid ${CMAKE_CURRENT_LIST_DIR}/grid_bench.cpp)
  target_link_libraries(bench_grid PRIVATE vaskora_ui_gui benchmark::benchmark)
  target_include_directories(bench_grid PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(bench_grid PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
