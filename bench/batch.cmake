# A batch job of write lines to the emulator over Modbus TCP, per line without its fixed
# pauses, with the real device-library servers (a plain time).
add_executable(bench_batch ${CMAKE_CURRENT_LIST_DIR}/batch_bench.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp
                           ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp)
target_include_directories(bench_batch PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm)
target_link_libraries(bench_batch PRIVATE vaskora_comm vaskora_project benchmark::benchmark)
target_link_libraries(bench_batch PRIVATE vaskora_testpaths)
set_target_properties(bench_batch PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_batch emulator tolvane vaskora_devservers vaskora_devices Hullan2E)
vaskora_embed_version(bench_batch ${VASKORA_PRODUCT_VERSION})
