# The message boxes the program shows for core code (offscreen GUI).
vaskora_test(test_guiprompts SOURCES ${CMAKE_CURRENT_LIST_DIR}/guiprompts_test.cpp LIBS vaskora_ui_gui GUI)
