# The parameter editor's tables on the shipped support and the real device-library server.
vaskora_test(test_paramui SOURCES ${CMAKE_CURRENT_LIST_DIR}/tabledataview_test.cpp
  LIBS vaskora_paramui_gui GUI)
if(TARGET test_paramui)
  add_dependencies(test_paramui vaskora_devservers Hullan2G Hullan2E)
endif()
