#The IPv4 address value of the interface and port settings.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR} / ipaddress.cpp)
