# Parameter entries and the parameter set over the device-library server.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/coreprompts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceerror.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lostserver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramentry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramentry_format.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramset.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramset_values.cpp)
list(APPEND CORE_LIBS vaskora_appcore)
