# The batch dialog: the batch run with its result grid.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/batchdlg.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui vaskora_project_gui vaskora_comm)
