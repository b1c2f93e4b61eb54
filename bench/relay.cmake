# A round trip through the port-request relay against a bare pseudo-terminal echo.
add_executable(bench_relay ${CMAKE_CURRENT_LIST_DIR}/relay_bench.cpp)
target_link_libraries(bench_relay PRIVATE vaskora_sim pravik_core benchmark::benchmark)
target_link_libraries(bench_relay PRIVATE vaskora_testpaths)
set_target_properties(bench_relay PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_relay pravik)
