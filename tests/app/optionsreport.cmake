# The options dialog and the problem report (offscreen GUI, a stand-in mail client).
vaskora_test(test_optionsreport SOURCES ${CMAKE_CURRENT_LIST_DIR}/optionsdlg_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problemreport_test.cpp LIBS vaskora_app_gui GUI)
if(TARGET test_optionsreport)
  add_dependencies(test_optionsreport Hullan2G Hullan2E)
endif()
