# The controller set-up wizard: its rules (core, no display) and its pages offscreen, on
# the shipped support and the real device-library server.
vaskora_test(test_wizardrules SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizardrules_test.cpp
  LIBS vaskora_paramui vaskora_devmodel vaskora_appcore)
if(TARGET test_wizardrules)
  add_dependencies(test_wizardrules vaskora_devservers vaskora_devices)
endif()
vaskora_test(test_wizard SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_test.cpp LIBS vaskora_paramui_gui GUI)
if(TARGET test_wizard)
  add_dependencies(test_wizard Hullan2G Hullan2E vaskora_devservers vaskora_devices)
endif()
