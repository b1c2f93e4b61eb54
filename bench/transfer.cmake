# The whole-set upload of a Q90P: ReadAll over Modbus TCP against a raw libmodbus loop
# of the same register reads to the same emulator.
get_property(_modbus_inc GLOBAL PROPERTY VASKORA_MODBUS_INCLUDE_DIR)
get_property(_modbus_lib GLOBAL PROPERTY VASKORA_MODBUS_LIBRARY)
add_executable(bench_transfer ${CMAKE_CURRENT_LIST_DIR}/transfer_bench.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_transfer PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${_modbus_inc})
target_link_libraries(bench_transfer PRIVATE vaskora_comm vaskora_devmodel ${_modbus_lib} benchmark::benchmark)
target_link_libraries(bench_transfer PRIVATE vaskora_testpaths)
set_target_properties(bench_transfer PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_transfer emulator tolvane vaskora_devservers vaskora_devices)
