# The controller set-up wizard: its rules (core, no display) and its pages.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizardrules.cpp)
list(APPEND CORE_LIBS vaskora_devmodel)
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/wizard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/wizardpages.cpp)
list(APPEND GUI_LIBS vaskora_ui_gui vaskora_devmodel)
