# Archive text format and archive object, XML writer and clipboard access.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/arctext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clipboardhelper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/crc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nocaseindex.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scramble.cpp
  ${CMAKE_CURRENT_LIST_DIR}/textfile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/valueparse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vyarchive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vyarchive_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vyarcsection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/xmlwriter.cpp)
list(APPEND CORE_LIBS vaskora_appcore)
