# The module list of a Sinta coupler with 62 modules read through the Modbus connection
# from the emulator over TCP, in turns with a raw libmodbus loop of the same requests.
get_property(_modbus_inc GLOBAL PROPERTY VASKORA_MODBUS_INCLUDE_DIR)
get_property(_modbus_lib GLOBAL PROPERTY VASKORA_MODBUS_LIBRARY)
add_executable(bench_sintasystem ${CMAKE_CURRENT_LIST_DIR}/sintasystem_bench.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_sintasystem PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${_modbus_inc})
target_link_libraries(bench_sintasystem PRIVATE vaskora_comm vaskora_project ${_modbus_lib} benchmark::benchmark)
target_link_libraries(bench_sintasystem PRIVATE vaskora_testpaths)
set_target_properties(bench_sintasystem PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_sintasystem emulator tolvane vaskora_devservers vaskora_devices)
