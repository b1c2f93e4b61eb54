# The batch dialog in the program's main window against the emulator (offscreen).
vaskora_test(test_batchdlg
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batchdlg_test.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp
          ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp
  LIBS vaskora_comm vaskora_comm_gui vaskora_project_gui vaskora_online_gui vaskora_app_gui vaskora_sim Qt6::Test GUI)
if(TARGET test_batchdlg)
  target_link_libraries(test_batchdlg PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>")
  target_include_directories(test_batchdlg PRIVATE ${CMAKE_SOURCE_DIR}/tests/project ${CMAKE_SOURCE_DIR}/tests/comm)
  add_dependencies(test_batchdlg emulator tolvane vaskora_devservers vaskora_devices Hullan2E)
endif()
