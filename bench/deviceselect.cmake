# One change in the device-type selection grid (a plain time).
if(TARGET vaskora_project_gui)
  add_executable(bench_deviceselect ${CMAKE_CURRENT_LIST_DIR}/deviceselect_bench.cpp)
  target_link_libraries(bench_deviceselect PRIVATE vaskora_project_gui benchmark::benchmark)
  target_include_directories(bench_deviceselect PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_deviceselect PRIVATE vaskora_testpaths)
  set_target_properties(bench_deviceselect PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_deviceselect vaskora_devservers vaskora_devices Hullan2E)
endif()
