# One pass of the Q90P online lists against the emulator: the engine against a raw
# libmodbus loop of the same requests.
get_property(_modbus_inc GLOBAL PROPERTY VASKORA_MODBUS_INCLUDE_DIR)
get_property(_modbus_lib GLOBAL PROPERTY VASKORA_MODBUS_LIBRARY)
add_executable(bench_onlinecycle ${CMAKE_CURRENT_LIST_DIR}/onlinecycle_bench.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp)
target_include_directories(bench_onlinecycle PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm ${_modbus_inc})
target_link_libraries(bench_onlinecycle PRIVATE vaskora_comm ${_modbus_lib} benchmark::benchmark)
target_link_libraries(bench_onlinecycle PRIVATE vaskora_testpaths)
set_target_properties(bench_onlinecycle PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_onlinecycle emulator tolvane vaskora_devservers vaskora_devices)
