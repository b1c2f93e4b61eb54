# The bit-field and copy-channel dialogs against the real device-library server and the
# device support in the program folder (offscreen GUI).
vaskora_test(test_paramdialogs SOURCES ${CMAKE_CURRENT_LIST_DIR}/paramdialogs_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parametergrid_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connectorlistdlg_test.cpp
  LIBS vaskora_paramui_gui GUI)
if(TARGET test_paramdialogs)
  add_dependencies(test_paramdialogs Hullan2G Hullan2E vaskora_devservers vaskora_devices)
endif()
