# The help window over the Qt Help module (the program's and the devices' help files).
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/helpwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcontentsview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpfilereader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surfacepicture.cpp)
list(APPEND GUI_LIBS Qt6::Help Qt6::Sql)
