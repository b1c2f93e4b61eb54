# The Lumo slot system without a window, on the shipped support and the real server.
vaskora_test(test_lumosystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumosystem_test.cpp
  LIBS vaskora_paramui vaskora_devmodel vaskora_appcore)
if(TARGET test_lumosystem)
  add_dependencies(test_lumosystem vaskora_devservers vaskora_devices)
endif()
