# Loading the program's own modules of the program folder by name (programmodule.h).
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/programmodule.cpp)
list(APPEND GUI_LIBS ${CMAKE_DL_LIBS})
