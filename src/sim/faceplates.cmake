# Simulated front panels: the faceplate base and its controls, the display widgets, the
# family faceplates and the simulation view base.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/numericentry.cpp)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/palettebitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faceplatekey.cpp
  ${CMAKE_CURRENT_LIST_DIR}/numericedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ledindicator.cpp
  ${CMAKE_CURRENT_LIST_DIR}/checkbutton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/segmentdisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dotmatrixdisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lcdfont.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lcddisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/faceplatewnd.cpp
  ${CMAKE_CURRENT_LIST_DIR}/familyfaceplate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/familyfaceplates.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tiledbackground.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulationview.cpp)
