# The message boxes and file dialogs that answer core code's prompts.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/guiprompts.cpp)
list(APPEND GUI_LIBS vaskora_devmodel)
