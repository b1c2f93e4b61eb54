# The program editor in the program's main window with a Q90P project: the frame from the
# Window menu, its program list, the segment grid, the clipboard commands and the graph.
vaskora_test(test_progedit SOURCES ${CMAKE_CURRENT_LIST_DIR}/progtable_test.cpp
  LIBS vaskora_paramui_gui vaskora_app_gui GUI)
if(TARGET test_progedit)
  add_dependencies(test_progedit vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()
