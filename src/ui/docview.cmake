# The doc/view layer, frame bases, window settings, splitter, progress dialog, status
# bar, toolbars and dialog layout.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cmdtarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/menutemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windowplacement.cpp)
list(APPEND CORE_LIBS vaskora_appcore)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wndmessagetarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/winapp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/view.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doctemplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdichildwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdiframewnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/showcommand.cpp
  ${CMAKE_CURRENT_LIST_DIR}/toolicons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windowsettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settingssavetimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/persistsplitterwnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdichildwndx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mdiframewndx.cpp)
list(APPEND GUI_LIBS vaskora_appcore)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dlgitem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progressdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/commstatusbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/combotoolbar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dlgtoolbarctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dlglayout.cpp)
