# The plant work of a simulation cycle against its period, and the cyclic task's timing
# against a bare sleep loop.
add_executable(bench_sim ${CMAKE_CURRENT_LIST_DIR}/sim_bench.cpp)
target_link_libraries(bench_sim PRIVATE vaskora_sim benchmark::benchmark)
set_target_properties(bench_sim PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_sim PlantG PlantE)
