# Loading the settings store and saving bursts of changes, each against its floor.
add_executable(bench_settings ${CMAKE_CURRENT_LIST_DIR}/settings_bench.cpp)
target_link_libraries(bench_settings PRIVATE vaskora_platform benchmark::benchmark)
set_target_properties(bench_settings PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
