# Call-channel round trips against the real device server, next to a raw POSIX
# semaphore ping-pong between two processes.
add_executable(bench_callchannel ${CMAKE_CURRENT_LIST_DIR}/callchannel.cpp)
target_link_libraries(bench_callchannel PRIVATE vaskora_devmodel benchmark::benchmark)
target_link_libraries(bench_callchannel PRIVATE vaskora_testpaths)
set_target_properties(bench_callchannel PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_callchannel vaskora_devservers)
