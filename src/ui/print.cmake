# The print path of the views, the page helpers, print rows and printer DIBs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/view_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printdc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printrow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printdib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printsetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printsupport.cpp)
list(APPEND GUI_LIBS vaskora_devmodel)
# libVaskoraPrint.so: what needs Qt's print support (the system's printers, the print,
# preview and page set-up dialogs; printsupport.h), loaded on the first print, preview or
# page set-up.
if(NOT VASKORA_CORE_ONLY)
  vaskora_program_module(VaskoraPrint SOURCES ${CMAKE_CURRENT_LIST_DIR}/printsupport_module.cpp
    LIBS Qt6::PrintSupport Qt6::Widgets)
endif()
