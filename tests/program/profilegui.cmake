# The profile editor offscreen: frame, grids, chart and the printout as PDF; and the way
# to it from an Hlm project's Window menu in the program's main window.
vaskora_test(test_profilegui SOURCES ${CMAKE_CURRENT_LIST_DIR}/profilegui_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profilepath_test.cpp
  LIBS vaskora_program_gui vaskora_project_gui vaskora_app_gui GUI)
if(TARGET test_profilegui)
  add_dependencies(test_profilegui Hullan2E Hullan2G vaskora_devservers vaskora_devices)
endif()
# The program-port dialogs and the editor's program transfers against the device emulator.
vaskora_test(test_programportgui SOURCES ${CMAKE_CURRENT_LIST_DIR}/programportgui_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp
  LIBS vaskora_program_gui vaskora_ui_gui GUI)
if(TARGET test_programportgui)
  add_dependencies(test_programportgui emulator tolvane Hullan2E Hullan2G vaskora_devices)
endif()
