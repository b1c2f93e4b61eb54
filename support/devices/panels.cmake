# Front-panel libraries "RS<stem>H.vkr" / "RS<stem>L.vkr" of every family stem: archives
# of named pictures drawn from the faceplate layouts (panelgen), generated into the
# program folder and checked as they are written. The Irv models have no text stem;
# their faceplate loads "RSIRV" (the Sinta couplers likewise "RSSNK").
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(panelgen ${CMAKE_CURRENT_LIST_DIR}/panelgen.cpp)
target_link_libraries(panelgen PRIVATE vaskora_devmodel Qt6::Gui)
set_target_properties(panelgen PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(_panel_args "IRV=9,17,49")
# The text stems of the VKM-400 edition's types (0, 6, 7, 2/25, 3/26, 18, 28, 29, 20, 22).
set(_vkm400_stems Q40 Q41 Q42 Q90S Q90P Q9S Q92 Q92P N280 FY45)
set(_panels ${VASKORA_BIN_DIR}/RSIRVH.vkr ${VASKORA_BIN_DIR}/RSIRVL.vkr)
file(GLOB _panel_families CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.fam)
list(SORT _panel_families)
foreach(_fam ${_panel_families})
  # "stem" lines, and "panel" lines: text-library stems without a server of their own; a
  # type a panel line names takes its pictures from there, not from its server's stem.
  file(STRINGS ${_fam} _stem_lines REGEX "^(stem|panel) ")
  file(STRINGS ${_fam} _own_panel_lines REGEX "^panel ")
  set(_own_panel_types)
  foreach(_line ${_own_panel_lines})
    string(REGEX MATCH "types([ \t]+[0-9]+)+" _types "${_line}")
    string(REGEX REPLACE "types[ \t]+" "" _types "${_types}")
    string(REGEX REPLACE "[ \t]+" ";" _types "${_types}")
    list(APPEND _own_panel_types ${_types})
  endforeach()
  foreach(_line ${_stem_lines})
    string(REGEX REPLACE "[ \t]+" ";" _words "${_line}")
    list(GET _words 1 _stem)
    # A simulation-only stem names no text library: its front is one of its own (RSIRV).
    list(FIND _words simonly _simonly)
    if(_simonly GREATER 0)
      continue()
    endif()
    string(REGEX MATCH "types([ \t]+[0-9]+)+" _types "${_line}")
    string(REGEX REPLACE "types[ \t]+" "" _types "${_types}")
    string(REGEX REPLACE "[ \t]+" ";" _types "${_types}")
    if(_line MATCHES "^stem ")
      list(REMOVE_ITEM _types ${_own_panel_types})
    endif()
    string(REPLACE ";" "," _types "${_types}")
    list(APPEND _panel_args "${_stem}=${_types}")
    list(APPEND _panels ${VASKORA_BIN_DIR}/RS${_stem}H.vkr ${VASKORA_BIN_DIR}/RS${_stem}L.vkr)
    # The VKM-400 edition loads its types' pictures from the stem with "A" appended.
    if(_stem IN_LIST _vkm400_stems)
      list(APPEND _panel_args "${_stem}A=${_types}")
      list(APPEND _panels ${VASKORA_BIN_DIR}/RS${_stem}AH.vkr ${VASKORA_BIN_DIR}/RS${_stem}AL.vkr)
    endif()
  endforeach()
endforeach()

add_custom_command(OUTPUT ${_panels}
  COMMAND panelgen ${VASKORA_BIN_DIR} ${_panel_args}
  DEPENDS panelgen
  COMMENT "Generating front-panel libraries"
  VERBATIM)
add_custom_target(vaskora_panels ALL DEPENDS ${_panels})
