# The project printout's sections and pagination, the program segments and the preview
# graph, Qt-free, on parameter sets served by the real device-library server.
vaskora_test(test_printout SOURCES ${CMAKE_CURRENT_LIST_DIR}/printout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/proggraph_test.cpp ${CMAKE_CURRENT_LIST_DIR}/progsegments_test.cpp LIBS vaskora_program)
if(TARGET test_printout)
  add_dependencies(test_printout Hullan2E Hullan2G vaskora_devservers vaskora_devices)
endif()
