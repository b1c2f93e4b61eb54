# The connector list: the condition language and check (core) and its report window.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectorlist.cpp)
list(APPEND CORE_LIBS vaskora_devmodel)
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectorlistdlg.cpp)
list(APPEND GUI_LIBS vaskora_project_gui vaskora_ui_gui vaskora_devmodel)
