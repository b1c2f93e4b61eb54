# The simulation engine on the cyclic task, its relay library access and the family
# simulations.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pravikrelay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simfactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simfamilies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulation.cpp)
list(APPEND CORE_LIBS vaskora_comm vaskora_online vaskora_project)
# The simulation frame, the family views and their I/O panel dialogs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/simiodlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simiodlgmrx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantparamdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simplantsettingsdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulationviews.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulationframe.cpp)
list(APPEND GUI_LIBS vaskora_project_gui vaskora_ui_gui)
