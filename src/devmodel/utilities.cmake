# Registry, path, wildcard and folder-walking helpers, the name map, the colour-table
# rule and the mail sender.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/regutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pathutil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/filefinder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dirwalker.cpp
  ${CMAKE_CURRENT_LIST_DIR}/namemap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/palettebitmap.cpp
  ${CMAKE_CURRENT_LIST_DIR}/mapimail.cpp)
