# The application object in the test process: command line, editions, start dialogs,
# batch start and exit, language commands, recent files, deferred file commands.
vaskora_test(test_application
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/application_test.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp
          ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp
  LIBS vaskora_app_gui vaskora_paramui_gui vaskora_comm vaskora_comm_gui GUI)
if(TARGET test_application)
  add_dependencies(test_application plctool emulator tolvane vaskora_help Hullan2G Hullan2E vaskora_devservers vaskora_devices
                   XavelG XotilI XunorE)
endif()
