# The help window over the help files of the program and the devices.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/helpwindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpcontentsview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/helpfilereader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/surfacepicture.cpp)
# The help window's modules in the program folder (helpmodules.h): the help file reader
# (Qt Sql) and the engine behind the index and search panes (Qt Help), loaded on first
# need so that the program's start maps neither library. They link nothing of ours, whose
# globals they would copy, and stay loaded once loaded.
if(NOT VASKORA_CORE_ONLY)
  add_library(VaskoraHelpFile MODULE ${CMAKE_CURRENT_LIST_DIR}/helpfile_module.cpp)
  target_link_libraries(VaskoraHelpFile PRIVATE Qt6::Sql)
  add_library(VaskoraHelpEngine MODULE ${CMAKE_CURRENT_LIST_DIR}/helpengine_module.cpp)
  target_link_libraries(VaskoraHelpEngine PRIVATE Qt6::Help Qt6::Sql Qt6::Widgets)
  foreach(_module VaskoraHelpFile VaskoraHelpEngine)
    set_target_properties(${_module} PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${VASKORA_BIN_DIR}
      CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(${_module} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_options(${_module} PRIVATE -Wl,-z,nodelete -Wl,--no-undefined)
  endforeach()
  list(APPEND GUI_LIBS ${CMAKE_DL_LIBS})
endif()
