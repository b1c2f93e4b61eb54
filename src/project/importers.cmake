# The importers of other tools' engineering files (".e80", ".edw", ".edg", ".pro"; core).
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/e80import.cpp
  ${CMAKE_CURRENT_LIST_DIR}/edwimport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fbimport.cpp)
