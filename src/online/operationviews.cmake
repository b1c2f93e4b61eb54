# Operation and diagnosis windows: the Qt-free cell texts and write-back rules, the online
# frames, the operation view base, the compact controllers' view and the diagnosis table.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/operationformat.cpp)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/onlineview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationviewqvx1.cpp
  ${CMAKE_CURRENT_LIST_DIR}/diagtableview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/onlineframe.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui vaskora_project_gui)
# The views of the Qv800 controllers, the Hlm devices, the Sinta line, the Jornik modules,
# the Sinta couplers and the function-block controllers.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/operationview800.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationviewsinta.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationviewqv108flex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationviewjornik.cpp
  ${CMAKE_CURRENT_LIST_DIR}/operationviewsintasystem.cpp)
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/flexrows.cpp)
