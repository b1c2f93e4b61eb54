# The IPv4 address value.
vaskora_test(test_ipaddress SOURCES ${CMAKE_CURRENT_LIST_DIR}/ipaddress_test.cpp LIBS vaskora_appcore)
