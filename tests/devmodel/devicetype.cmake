vaskora_test(test_devicetype
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devicetype_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicetype_ordercode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/identrecord_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicetype_partnercodes_test.cpp
  LIBS vaskora_devmodel)
if(TARGET test_devicetype)
  add_dependencies(test_devicetype Hullan2G Hullan2E)
endif()
