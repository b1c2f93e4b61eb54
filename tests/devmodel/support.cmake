# Device-support discovery over temporary program folders, the descriptor's archive
# keys, and the device support the build puts into the program folder.
vaskora_test(test_devicesupport
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devicesupport_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicearchive_test.cpp
  LIBS vaskora_devmodel)
if(TARGET test_devicesupport)
  add_dependencies(test_devicesupport Hullan2G Hullan2E)
endif()
