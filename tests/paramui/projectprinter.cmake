# The project printout composed without pages: device page, configuration trees, programs
# and lists, on parameter sets served by the real device-library server.
vaskora_test(test_projectprinter SOURCES ${CMAKE_CURRENT_LIST_DIR}/projectprinter_test.cpp
  LIBS vaskora_paramui vaskora_program vaskora_devmodel vaskora_appcore)
if(TARGET test_projectprinter)
  add_dependencies(test_projectprinter Hullan2E Hullan2G vaskora_devservers vaskora_devices)
endif()
