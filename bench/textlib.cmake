# Symbol lookups through the text resource libraries.
add_executable(bench_textlib ${CMAKE_CURRENT_LIST_DIR}/textlib_bench.cpp)
target_link_libraries(bench_textlib PRIVATE vaskora_devmodel benchmark::benchmark)
set_target_properties(bench_textlib PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_textlib XotilI XunorE)
target_link_libraries(bench_textlib PRIVATE vaskora_testpaths)
