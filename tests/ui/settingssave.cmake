# The GUI's save timer of the settings store, with the window settings that use it.
vaskora_test(test_settingssave SOURCES ${CMAKE_CURRENT_LIST_DIR}/settingssave_test.cpp LIBS vaskora_ui_gui GUI)
