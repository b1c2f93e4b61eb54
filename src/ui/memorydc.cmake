# The off-screen drawing surface and packed DIBs as pictures.
list(APPEND GUI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/memorydc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dibimage.cpp)
