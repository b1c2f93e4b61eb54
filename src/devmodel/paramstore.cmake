# Parameter-set storage rules, password forms, validation and reference rules, the
# description-tree walk, the transfer list and the download list.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/passwordprotect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desctree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferlist.cpp)
