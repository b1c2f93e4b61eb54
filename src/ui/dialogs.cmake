# The dialog base (templates built in code, texts from the language library) and the
# controls the dialogs share.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp)
