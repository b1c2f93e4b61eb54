# The application's small modal dialogs: format and variant choices, the
# display logo.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/downloadlistformatdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ethernettypedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/displaylogodlg.cpp)
