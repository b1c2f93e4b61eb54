# The parameter editor: table view base, data table, category tree and parameter frame.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/bitfieldeditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tableview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tabledataview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tablevisibleview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tableextoplview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tableextoplview_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/categoryview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/parameterframe.cpp)
list(APPEND GUI_LIBS vaskora_project_gui vaskora_ui_gui vaskora_devmodel)
