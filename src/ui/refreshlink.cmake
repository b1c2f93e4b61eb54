# A child frame as a window the online engine refreshes.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/framerefreshlink.cpp)
