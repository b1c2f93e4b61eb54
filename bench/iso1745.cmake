# ISO 1745: a QV800's whole-set read over a pseudo-terminal at 9600 against the line time of
# its frames, and the online reads of a QV800 pass against a bare Ostrel loop.
add_executable(bench_iso1745 ${CMAKE_CURRENT_LIST_DIR}/iso1745_bench.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_iso1745 PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${CMAKE_SOURCE_DIR}/support)
target_link_libraries(bench_iso1745 PRIVATE vaskora_comm vaskora_famline benchmark::benchmark)
target_link_libraries(bench_iso1745 PRIVATE vaskora_testpaths)
set_target_properties(bench_iso1745 PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_iso1745 emulator ostrel vaskora_devices)
