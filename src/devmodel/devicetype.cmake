# The device descriptor: type catalogue, order codes, identification records and
# partner order codes.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/devicetype.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/deviceoptions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identityblock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/identrecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/modeltable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_ordercode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/devicetype_partnercodes.cpp)
list(APPEND CORE_LIBS vaskora_appcore)
