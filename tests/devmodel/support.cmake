# Device-support discovery over temporary program folders, the descriptor's archive
# keys, and the device support the build puts into the program folder.
vaskora_test(test_devicesupport
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/devicetype_support_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/devicetype_archive_test.cpp
  LIBS vaskora_devmodel)
if(TARGET test_devicesupport)
  add_dependencies(test_devicesupport Hullan2G Hullan2E)
endif()

vaskora_test(test_shippedsupport
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/shippedsupport_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serverlink_fixture.cpp
  LIBS vaskora_devmodel vaskora_famdata)
if(TARGET test_shippedsupport)
  add_dependencies(test_shippedsupport vaskora_devservers vaskora_panels vaskora_devices)
endif()

# The identity block for every type of the family data, as each server reads it.
vaskora_test(test_identityblock
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/identityblock_test.cpp
  LIBS vaskora_devmodel vaskora_famdata)
