# The coupling to the PLC tool (registry chain, window records, command file, process
# runner, temporaries) against our PLC tool, and the tool's own project, export and import.
vaskora_test(test_plccoupling
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/plccoupling_test.cpp ${CMAKE_CURRENT_LIST_DIR}/plctool_test.cpp
  LIBS plctool_core vaskora_devmodel)
if(TARGET test_plccoupling)
  add_dependencies(test_plccoupling plctool vaskora_devices vaskora_devservers)
endif()
