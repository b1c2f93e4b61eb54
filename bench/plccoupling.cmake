# The PLC tool coupling: a batch export of 200 blocks through CProcessRunner and our PLC
# tool against the tool's own run with the same command file; a window-record lookup
# among 50 records against one listing of the folder. Same run.
add_executable(bench_plccoupling ${CMAKE_CURRENT_LIST_DIR}/plccoupling_bench.cpp)
target_link_libraries(bench_plccoupling PRIVATE vaskora_platform benchmark::benchmark)
target_link_libraries(bench_plccoupling PRIVATE vaskora_testpaths)
set_target_properties(bench_plccoupling PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_plccoupling plctool)
