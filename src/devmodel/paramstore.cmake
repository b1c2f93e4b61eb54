# Parameter-set storage rules, password forms, validation and reference rules, the
# description-tree walk, the transfer list and the download list.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/passwordprotect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desctree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferlist.cpp)
# The parameter set's members for storage, validation, the tree, transfers and exports.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/paramstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramvalidate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramtree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramtransfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramxml.cpp)
