# The views' print path, the page helpers, print rows and printer DIBs. The test answers
# Qt's print dialogs and makes printers itself: it links Qt's print support, which the
# views load only on first use.
vaskora_test(test_print SOURCES ${CMAKE_CURRENT_LIST_DIR}/print_test.cpp LIBS vaskora_ui_gui Qt6::PrintSupport GUI)
if(TARGET test_print)
  add_dependencies(test_print Hullan2G Hullan2E)
endif()
