# The bit-field and copy-channel dialogs of the parameter editor.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bitfielddlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/copychanneldlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parametergrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameterdialog.cpp)
list(APPEND GUI_LIBS vaskora_project_gui vaskora_ui_gui vaskora_devmodel)
