# The profile editor offscreen: frame, grids, chart and the printout as PDF.
vaskora_test(test_profilegui SOURCES ${CMAKE_CURRENT_LIST_DIR}/profilegui_test.cpp
  LIBS vaskora_program_gui GUI)
if(TARGET test_profilegui)
  add_dependencies(test_profilegui Hullan2E Hullan2G)
endif()
