# The cell texts and typed-text write-back of the operation views, without a window.
vaskora_test(test_operationformat SOURCES ${CMAKE_CURRENT_LIST_DIR}/operationformat_test.cpp LIBS vaskora_online)
