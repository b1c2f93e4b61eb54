# The dialog base (templates built in code, texts from the language library) and the
# controls the dialogs share.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/quietgate.cpp)
# The value edit and the drop-down list with item values.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/valueedit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datacombobox.cpp)
# The access-code dialog and the disconnect wait dialog of the transfers.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/accesscodedlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waitdlg.cpp)
# The single-line text entry (scheme names, program names).
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/textentrydlg.cpp)
