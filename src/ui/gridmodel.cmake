# Grid cell records, their text formats and the grid's profile keys (core), and the
# grid control class on Qt Widgets (GUI).
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gridcellinfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridrecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridprofile.cpp)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/gridcolors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridcellitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridcelldelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridbuttoneditor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridfixedpane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsflexgridx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsflexgridx_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vsflexgridx_events.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gridtitles.cpp)
list(APPEND GUI_LIBS vaskora_appcore)
