# The project printout: its composition (Qt-free, drawn through a print surface), the
# section choice and the print steps the views hand to it.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/projectprinter.cpp ${CMAKE_CURRENT_LIST_DIR}/projectprinter_lists.cpp)
list(APPEND CORE_LIBS vaskora_program vaskora_devmodel)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/printselectdlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/projectprinter_print.cpp)
list(APPEND GUI_LIBS vaskora_program_gui vaskora_online_gui vaskora_project_gui vaskora_ui_gui)
