# The setpoint profile, its segments and the ".pfl" file, with the Qt-free logic of the
# profile editor's views.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileitems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profilechart.cpp
  ${CMAKE_CURRENT_LIST_DIR}/programport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loggerupload.cpp)
list(APPEND CORE_LIBS vaskora_comm vaskora_devmodel vaskora_appcore)
# The profile editor's frame, grids, chart and printout.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profileitemgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileparagrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profilesegmgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/graphparts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profilegraphview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileprinter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profilegridview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/programportdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileframe_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loggeruploadsetup.cpp)
list(APPEND GUI_LIBS vaskora_project_gui vaskora_ui_gui)
