# The print path of the views, the page helpers, print rows and printer DIBs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/view_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printdc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printrow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printdib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printsetup.cpp)
list(APPEND GUI_LIBS Qt6::PrintSupport vaskora_devmodel)
