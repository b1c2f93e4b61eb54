# The property grid: rows bound to variables (offscreen GUI).
if(NOT VASKORA_CORE_ONLY)
  find_package(Qt6 QUIET COMPONENTS Test)
  vaskora_test(test_propertygrid SOURCES ${CMAKE_CURRENT_LIST_DIR}/propertygrid_test.cpp
    LIBS vaskora_ui_gui Qt6::Test GUI)
endif()
