# The Sinta system table's module rows with 62 modules against the real server, in turns
# with as many bare round trips as one fill makes.
if(TARGET vaskora_paramui_gui)
  add_executable(bench_sinta ${CMAKE_CURRENT_LIST_DIR}/sinta_bench.cpp)
  target_link_libraries(bench_sinta PRIVATE vaskora_paramui_gui benchmark::benchmark)
  target_include_directories(bench_sinta PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_sinta PRIVATE vaskora_testpaths)
  set_target_properties(bench_sinta PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_sinta vaskora_devservers vaskora_devices)
endif()
