# The device-library server's functions on families made in the test, without a server
# process.
vaskora_test(test_devlibrary
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/devlibrary_test.cpp ${CMAKE_SOURCE_DIR}/support/devserver/devlibrary.cpp
  LIBS vaskora_famdata)
