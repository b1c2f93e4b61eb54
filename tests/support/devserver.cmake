# The device-library server against its family data (the client end of the call channel
# and its fixture come from tests/devmodel).
vaskora_test(test_devserver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devserver_test.cpp ${CMAKE_SOURCE_DIR}/tests/devmodel/serverlink_fixture.cpp
  LIBS vaskora_devmodel vaskora_famdata)
target_include_directories(test_devserver PRIVATE ${CMAKE_SOURCE_DIR}/tests/devmodel)
add_dependencies(test_devserver vaskora_devservers)

# Not a test: prints a digest of every server's answers to a fixed call sequence, to
# compare two builds (see the file's head).
add_executable(devserver_dump ${CMAKE_CURRENT_LIST_DIR}/devserver_dump.cpp)
target_link_libraries(devserver_dump PRIVATE vaskora_devmodel)
set_target_properties(devserver_dump PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
