# Front-panel libraries "RS<stem>H.vkr" / "RS<stem>L.vkr" of every family stem: small
# archives of named pictures, generated into the program folder.
add_executable(panelgen ${CMAKE_CURRENT_LIST_DIR}/panelgen.cpp)
target_link_libraries(panelgen PRIVATE vaskora_devmodel)
set_target_properties(panelgen PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(_panel_stems)
set(_panels)
file(GLOB _panel_families CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.fam)
list(SORT _panel_families)
foreach(_fam ${_panel_families})
  file(STRINGS ${_fam} _stem_lines REGEX "^stem ")
  foreach(_line ${_stem_lines})
    string(REGEX REPLACE "[ \t]+" ";" _words "${_line}")
    list(GET _words 1 _stem)
    list(APPEND _panel_stems ${_stem})
    list(APPEND _panels ${VASKORA_BIN_DIR}/RS${_stem}H.vkr ${VASKORA_BIN_DIR}/RS${_stem}L.vkr)
  endforeach()
endforeach()

add_custom_command(OUTPUT ${_panels}
  COMMAND panelgen ${VASKORA_BIN_DIR} ${_panel_stems}
  DEPENDS panelgen
  COMMENT "Generating front-panel libraries"
  VERBATIM)
add_custom_target(vaskora_panels ALL DEPENDS ${_panels})
