# The connector list's condition language and check (core, no display) against the real
# device-library server and the shipped description files.
vaskora_test(test_connectorlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/connectorlist_test.cpp
  LIBS vaskora_paramui vaskora_devmodel vaskora_appcore)
if(TARGET test_connectorlist)
  add_dependencies(test_connectorlist vaskora_devservers vaskora_devices)
endif()
