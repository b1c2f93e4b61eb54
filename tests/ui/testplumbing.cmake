# The shared helpers of the GUI tests (tests/common): waiting, answering modal windows and
# keeping the options.
vaskora_test(test_testplumbing SOURCES ${CMAKE_CURRENT_LIST_DIR}/testplumbing_test.cpp LIBS vaskora_ui_gui vaskora_appcore GUI)
