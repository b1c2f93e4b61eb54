# Device-support discovery, support-file names, device help and the descriptor's keys
# in project archives.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_archive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/supporttable.cpp)
list(APPEND CORE_LIBS vaskora_appcore)
# Front panels: the faceplate layouts by device type and the panel libraries as
# resource modules.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/faceplatelayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panellibrary.cpp)
