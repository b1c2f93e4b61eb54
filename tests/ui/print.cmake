# The views' print path, the page helpers, print rows and printer DIBs.
vaskora_test(test_print SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_test.cpp LIBS vaskora_ui_gui GUI)
if(TARGET test_print)
  add_dependencies(test_print Hullan2G Hullan2E)
endif()
