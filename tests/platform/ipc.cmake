vaskora_test(test_ipc SOURCES ${CMAKE_CURRENT_LIST_DIR}/ipc_test.cpp LIBS vaskora_platform)
