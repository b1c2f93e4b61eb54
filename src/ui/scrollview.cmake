# The scroll view of the doc/view layer.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/scrollview.cpp)
