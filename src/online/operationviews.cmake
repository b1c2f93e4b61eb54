# Operation and diagnosis windows: the Qt-free cell texts and write-back rules, the online
# frames, the operation view base, the compact controllers' view and the diagnosis table.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/operationformat.cpp)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/onlineview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationviewqvx1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagtableview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlineframe.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui vaskora_project_gui)
