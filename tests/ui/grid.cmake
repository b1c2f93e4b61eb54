# Grid cell records and profile keys (core), and the grid widget (offscreen GUI).
vaskora_test(test_gridmodel SOURCES ${CMAKE_CURRENT_LIST_DIR}/gridmodel_test.cpp LIBS vaskora_ui)
if(NOT VASKORA_CORE_ONLY)
  find_package(Qt6 QUIET COMPONENTS Test)
  vaskora_test(test_grid SOURCES ${CMAKE_CURRENT_LIST_DIR}/grid_test.cpp LIBS vaskora_ui_gui Qt6::Test GUI)
endif()
