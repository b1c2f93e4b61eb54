# The main window of the program.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframe.cpp ${CMAKE_CURRENT_LIST_DIR}/quitrequest.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui)
