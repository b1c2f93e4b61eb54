# The help window over the help files of the program and the devices.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/helpwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcontentsview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpfilereader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surfacepicture.cpp)
# The help window's modules (helpmodules.h): the help file reader (Qt Sql), loaded when
# help is first shown, and the engine behind the index and search panes (Qt Help), loaded
# when one of them is first shown.
if(NOT VASKORA_CORE_ONLY)
  vaskora_program_module(VaskoraHelpFile SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpfile_module.cpp LIBS Qt6::Sql)
  vaskora_program_module(VaskoraHelpEngine SOURCES ${CMAKE_CURRENT_LIST_DIR}/helpengine_module.cpp
    LIBS Qt6::Help Qt6::Sql Qt6::Widgets)
endif()
