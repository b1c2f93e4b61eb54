# The Sinta system wizard: module table, module parameter grid, frame and view.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sintasystemview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sintawizgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sintawizard.cpp)
