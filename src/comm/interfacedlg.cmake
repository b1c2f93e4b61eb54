# The interface dialog (GUI).
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfacedlg.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui)
# The OPC servers and card types the dialog offers, in the program folder.
configure_file(${CMAKE_SOURCE_DIR}/support/cards/PROFIBUS-Siemens.ini ${VASKORA_BIN_DIR}/PROFIBUS-Siemens.ini COPYONLY)
