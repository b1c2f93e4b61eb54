# The compact controllers' operation view: a refresh with every value changed against the
# same texts written into a bare grid of the same shape, and a refresh with nothing changed.
if(TARGET vaskora_online_gui)
  add_executable(bench_operationview ${CMAKE_CURRENT_LIST_DIR}/operationview_bench.cpp)
  target_link_libraries(bench_operationview PRIVATE vaskora_online_gui vaskora_comm benchmark::benchmark)
  target_include_directories(bench_operationview PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(bench_operationview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
