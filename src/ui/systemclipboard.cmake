#The desktop's clipboard as the process clipboard of core code.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR} / systemclipboard.cpp)
