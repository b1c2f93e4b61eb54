# Parameter-set storage rules, password forms, validation and reference rules, the
# description-tree walk, the transfer list and the download list.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/passwordprotect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramrules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/desctree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/transferlist.cpp)
# The parameter set's members for storage, validation, the tree, transfers and exports.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/paramset_store.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramset_validate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramset_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramset_transfer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paramset_xml.cpp)
