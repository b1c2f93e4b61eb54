# The application's small dialogs, and the dialog base as they use it.
vaskora_test(test_appdialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp LIBS vaskora_app_gui GUI)
if(TARGET test_appdialogs)
  add_dependencies(test_appdialogs Hullan2G Hullan2E)
endif()
