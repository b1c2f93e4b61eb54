# The value edit and the drop-down list with item values (offscreen GUI).
if(NOT VASKORA_CORE_ONLY)
  find_package(Qt6 QUIET COMPONENTS Test)
  vaskora_test(test_valuecontrols SOURCES ${CMAKE_CURRENT_LIST_DIR}/valuecontrols_test.cpp
    LIBS vaskora_ui_gui Qt6::Test GUI)
  add_dependencies(test_valuecontrols Hullan2G Hullan2E)
endif()
