# The multi-channel family engines: one Npx pass against the emulator (engine against a
# raw libmodbus loop of the same requests), and the Orsolan modular handler for 30 channels.
get_property(_modbus_inc GLOBAL PROPERTY VASKORA_MODBUS_INCLUDE_DIR)
get_property(_modbus_lib GLOBAL PROPERTY VASKORA_MODBUS_LIBRARY)
add_executable(bench_familyengines ${CMAKE_CURRENT_LIST_DIR}/familyengines_bench.cpp
                                   ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_familyengines PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${_modbus_inc})
target_link_libraries(bench_familyengines PRIVATE vaskora_comm ${_modbus_lib} benchmark::benchmark)
target_link_libraries(bench_familyengines PRIVATE vaskora_testpaths)
set_target_properties(bench_familyengines PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_familyengines emulator tolvane vaskora_devservers vaskora_devices)
