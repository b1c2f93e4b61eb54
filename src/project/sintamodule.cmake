# The module list of a Sinta coupler (core) and its grid and dialogs (GUI).
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sintamodulelist.cpp)
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/sintamodulegrid.cpp)
