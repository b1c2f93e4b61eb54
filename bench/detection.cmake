# The device-support detection of the standard edition with every family of the build
# installed, against one bare listing of the program folder, in turns in each iteration.
add_executable(bench_detection ${CMAKE_CURRENT_LIST_DIR}/detection_bench.cpp)
target_link_libraries(bench_detection PRIVATE vaskora_devmodel benchmark::benchmark)
target_link_libraries(bench_detection PRIVATE vaskora_testpaths)
set_target_properties(bench_detection PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_detection vaskora_devservers vaskora_devices vaskora_panels)
