# A simulation cycle against the real simulation server and its round-trip floor; turbo speed.
add_executable(bench_simcycle ${CMAKE_CURRENT_LIST_DIR}/simcycle_bench.cpp)
target_link_libraries(bench_simcycle PRIVATE vaskora_sim benchmark::benchmark)
target_link_libraries(bench_simcycle PRIVATE vaskora_testpaths)
set_target_properties(bench_simcycle PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_simcycle vaskora_devservers PlantG PlantE kavorm Hullan2E)
