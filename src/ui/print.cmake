# The print path of the views, the page helpers, print rows and printer DIBs.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/view_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printdc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printrow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printdib.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printsetup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/printsupport.cpp)
list(APPEND GUI_LIBS vaskora_devmodel ${CMAKE_DL_LIBS})
# libVaskoraPrint.so: what needs Qt's print support (the system's printers, the print,
# preview and page set-up dialogs; printsupport.h), in the program folder, loaded on the
# first print, preview or page set-up: the program's start does not map Qt's print support.
# It links Qt only (the program's libraries would have their globals copied into it), and
# stays loaded once loaded (nodelete): the printers and dialogs it made run its code.
if(NOT VASKORA_CORE_ONLY)
  add_library(VaskoraPrint MODULE ${CMAKE_CURRENT_LIST_DIR}/printsupport_module.cpp)
  set_target_properties(VaskoraPrint PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${VASKORA_BIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
  target_include_directories(VaskoraPrint PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(VaskoraPrint PRIVATE Qt6::PrintSupport Qt6::Widgets)
  target_link_options(VaskoraPrint PRIVATE -Wl,-z,nodelete -Wl,--no-undefined)
endif()
