# The options dialog, the About box and the problem report it leads to.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/optionsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/aboutdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/problemreportdlg.cpp)
list(APPEND GUI_LIBS vaskora_devmodel)
