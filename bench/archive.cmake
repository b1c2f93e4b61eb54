# Reading and writing a 5 MB archive against a plain read of the same file.
add_executable(bench_archive ${CMAKE_CURRENT_LIST_DIR}/archive_bench.cpp)
target_link_libraries(bench_archive PRIVATE vaskora_devmodel benchmark::benchmark)
set_target_properties(bench_archive PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
