# The importers of the older tools' engineering files against fixture files written from
# the file tables and the real device-library servers of the shipped support (core).
vaskora_test(test_importers
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/importers_test.cpp ${CMAKE_CURRENT_LIST_DIR}/fbimport_test.cpp
  LIBS vaskora_project)
if(TARGET test_importers)
  add_dependencies(test_importers vaskora_devservers vaskora_devices Hullan2E plctool)
endif()
