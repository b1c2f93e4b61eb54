# The help window over the shipped program and device help files (offscreen GUI).
vaskora_test(test_helpwindow SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpwindow_test.cpp
  LIBS vaskora_ui_gui vaskora_famdata vaskora_devmodel Qt6::Help Qt6::Test GUI)
if(TARGET test_helpwindow)
  target_compile_definitions(test_helpwindow PRIVATE VASKORA_QHELPGENERATOR="${VASKORA_QHELPGENERATOR}")
  add_dependencies(test_helpwindow helpgen)
  add_dependencies(test_helpwindow vaskora_help vaskora_devicehelp Hullan2G Hullan2E)
endif()
