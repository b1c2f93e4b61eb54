# The interface dialog (GUI).
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfacedlg.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui)
