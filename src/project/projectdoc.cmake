# The project document: device slots, the open list, project open and save (core), and
# the document with its anchor frame and view on the doc/view layer (GUI).
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/runtimefactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectdevice.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore_devices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/couplermodules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore_modules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore_simulation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulationswitches.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectcore_online.cpp
  ${CMAKE_CURRENT_LIST_DIR}/storedplcfiles.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batchfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/batchrun.cpp
  ${CMAKE_CURRENT_LIST_DIR}/linearisation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/couplermap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loggercolumns.cpp)
list(APPEND CORE_LIBS vaskora_devmodel vaskora_appcore)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_exports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_commands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_online.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoradoc_logging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/childframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vaskoraview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceselectgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceselectdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicecomparedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceinfodlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicechooserdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectinfoframe.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui)
