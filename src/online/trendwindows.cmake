# Trend windows: graph, value panel, trend frame and document, settings dialog.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dashline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendraster.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendgrafview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendgrafview_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendtextview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendsettingsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trenddoc.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui vaskora_project_gui)
