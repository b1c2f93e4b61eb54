# The Lumo modular system without a display: slots, references, outputs.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumosystem.cpp)
# The windows of the modular system: the output assignment, the system wizard and system
# table bases and the Lumo system wizard.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumooutputframe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systemtableview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tablesystemview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wizardpagegrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/connwizgrid.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systemwizard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lumowizard.cpp)
