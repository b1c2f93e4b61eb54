# The ".e80" import of a sixteen-channel file and its transfer into a QV816 set, against
# the entry writes of that transfer alone, in turns in the same run.
add_executable(bench_importers ${CMAKE_CURRENT_LIST_DIR}/importers_bench.cpp)
target_include_directories(bench_importers PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_importers PRIVATE vaskora_project vaskora_devmodel benchmark::benchmark)
target_link_libraries(bench_importers PRIVATE vaskora_testpaths)
set_target_properties(bench_importers PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_importers vaskora_devservers vaskora_devices)
