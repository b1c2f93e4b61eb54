# Device-support discovery, support-file names, device help and the descriptor's keys
# in project archives.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/supporttable.cpp)
list(APPEND CORE_LIBS vaskora_appcore)
