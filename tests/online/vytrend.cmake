# The exported trend interface: the library in-process, a C client in other processes.
add_executable(vytrend_client ${CMAKE_CURRENT_LIST_DIR}/vytrend_client.c)
target_include_directories(vytrend_client PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(vytrend_client PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(vytrend_client PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
vaskora_test(test_vytrend SOURCES ${CMAKE_CURRENT_LIST_DIR}/vytrend_test.cpp LIBS VyTrend vaskora_online)
target_compile_definitions(test_vytrend PRIVATE VYTREND_CLIENT="$<TARGET_FILE:vytrend_client>")
add_dependencies(test_vytrend vytrend_client)
