# The program editor: the setpoint program table and its frame with the preview graph.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/progtable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/progframe.cpp)
list(APPEND GUI_LIBS vaskora_program_gui vaskora_online_gui vaskora_project_gui vaskora_ui_gui)
