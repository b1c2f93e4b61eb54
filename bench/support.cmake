# Start-up discovery of the device support over the build's program folder.
add_executable(bench_support ${CMAKE_CURRENT_LIST_DIR}/support_bench.cpp)
target_link_libraries(bench_support PRIVATE vaskora_devmodel benchmark::benchmark)
target_link_libraries(bench_support PRIVATE vaskora_testpaths)
set_target_properties(bench_support PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_support vaskora_devservers vaskora_panels)
