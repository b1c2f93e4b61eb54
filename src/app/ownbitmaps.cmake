# The program's own bitmap resources: drawn by splashgen at build time into a table file.
if(NOT VASKORA_CORE_ONLY)
  add_executable(splashgen ${CMAKE_CURRENT_LIST_DIR}/splashgen.cpp)
  target_link_libraries(splashgen PRIVATE vaskora_ui_gui)
  set_target_properties(splashgen PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set(_own_bitmaps_inc ${CMAKE_CURRENT_BINARY_DIR}/own_bitmaps.inc)
  add_custom_command(OUTPUT ${_own_bitmaps_inc}
    COMMAND splashgen ${_own_bitmaps_inc}
    DEPENDS splashgen
    COMMENT "Drawing the program's bitmaps"
    VERBATIM)
  list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ownbitmaps.cpp ${_own_bitmaps_inc})
  set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/ownbitmaps.cpp PROPERTIES
    COMPILE_DEFINITIONS VASKORA_OWN_BITMAPS_INCLUDE="${_own_bitmaps_inc}"
    OBJECT_DEPENDS ${_own_bitmaps_inc})
endif()
