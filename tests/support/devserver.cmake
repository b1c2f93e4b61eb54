# The device-library server against its family data (the client end of the call channel
# and its fixture come from tests/devmodel).
vaskora_test(test_devserver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_test.cpp ${CMAKE_SOURCE_DIR}/tests/devmodel/serverlink_fixture.cpp
  LIBS vaskora_devmodel vaskora_famdata)
target_include_directories(test_devserver PRIVATE ${CMAKE_SOURCE_DIR}/tests/devmodel)
target_compile_definitions(test_devserver PRIVATE
  VASKORA_TEST_FAULTSERVER="${CMAKE_BINARY_DIR}/tests/faultserver"
  VASKORA_TEST_DEVICES_DIR="${CMAKE_SOURCE_DIR}/support/devices")
add_dependencies(test_devserver vaskora_devservers)
