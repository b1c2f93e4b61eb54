# The guard against a lost device-library server on the healthy path (project load, write
# and read of a Q90S against the emulator, guard on against off in the same run), and the
# restart of a killed server against a cold open of the same project.
add_executable(bench_lostserver ${CMAKE_CURRENT_LIST_DIR}/lostserver_bench.cpp
  ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp)
target_include_directories(bench_lostserver PRIVATE ${CMAKE_SOURCE_DIR}/tests/comm)
target_link_libraries(bench_lostserver PRIVATE vaskora_comm vaskora_project benchmark::benchmark)
target_link_libraries(bench_lostserver PRIVATE vaskora_testpaths)
set_target_properties(bench_lostserver PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_lostserver emulator tolvane vaskora_devservers vaskora_devices Hullan2E)
