# The modular system's operation view with 30 channels: a refresh with every value changed
# against the same texts written into a bare grid of the same shape.
if(TARGET vaskora_online_gui)
  add_executable(bench_operationviewmulti ${CMAKE_CURRENT_LIST_DIR}/operationviewmulti_bench.cpp)
  target_link_libraries(bench_operationviewmulti PRIVATE vaskora_online_gui vaskora_comm benchmark::benchmark)
  target_include_directories(bench_operationviewmulti PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_operationviewmulti PRIVATE vaskora_testpaths)
  set_target_properties(bench_operationviewmulti PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_operationviewmulti vaskora_devservers vaskora_devices Hullan2E)
endif()
