# The property grid: name/value rows bound to variables, on the grid control class.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/propertygrid.cpp)
