# The data-logger upload of 1 MiB over Modbus TCP from the emulator against a raw libmodbus
# loop of the same reads, and the record decoder against writing the same CSV bytes.
get_property(_modbus_inc GLOBAL PROPERTY VASKORA_MODBUS_INCLUDE_DIR)
get_property(_modbus_lib GLOBAL PROPERTY VASKORA_MODBUS_LIBRARY)
add_executable(bench_loggerupload ${CMAKE_CURRENT_LIST_DIR}/loggerupload_bench.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_loggerupload PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${_modbus_inc})
target_link_libraries(bench_loggerupload PRIVATE vaskora_program vaskora_comm ${_modbus_lib} benchmark::benchmark)
target_link_libraries(bench_loggerupload PRIVATE vaskora_testpaths)
set_target_properties(bench_loggerupload PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_loggerupload emulator tolvane)
