vaskora_test(test_mainframe SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframe_test.cpp LIBS vaskora_app_gui GUI)
if(TARGET test_mainframe)
  add_dependencies(test_mainframe Hullan2G Hullan2E)
endif()
