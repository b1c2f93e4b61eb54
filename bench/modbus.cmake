# Modbus round trips: the access library and the emulator against raw libmodbus.
get_property(_modbus_inc GLOBAL PROPERTY VASKORA_MODBUS_INCLUDE_DIR)
get_property(_modbus_lib GLOBAL PROPERTY VASKORA_MODBUS_LIBRARY)
add_executable(bench_modbus ${CMAKE_CURRENT_LIST_DIR}/modbus_bench.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_modbus PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${_modbus_inc})
target_link_libraries(bench_modbus PRIVATE vaskora_comm ${_modbus_lib} benchmark::benchmark)
target_link_libraries(bench_modbus PRIVATE vaskora_testpaths)
set_target_properties(bench_modbus PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_modbus emulator tolvane)
