# The project printout's sections and pagination, the setpoint program segments and the
# program preview graph: Qt-free, tested without pages.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/printsections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printpager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progsegments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proggraph.cpp)
list(APPEND CORE_LIBS vaskora_online vaskora_devmodel vaskora_appcore)
# The preview graph shown in a trend graph view.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/proggraphview.cpp)
list(APPEND GUI_LIBS vaskora_online_gui vaskora_ui_gui)
