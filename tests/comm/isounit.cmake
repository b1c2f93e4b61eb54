# The emulator's ISO 1745 units on their own: request bodies straight to a line.
vaskora_test(test_isounit SOURCES ${CMAKE_CURRENT_LIST_DIR}/isounit_test.cpp LIBS vaskora_emulator)
