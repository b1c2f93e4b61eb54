# Parameter entries and the parameter set against the real device-library server and the
# device support in the program folder.
vaskora_test(test_paramset
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paramset_test.cpp
  LIBS vaskora_devmodel)
if(TARGET test_paramset)
  add_dependencies(test_paramset faultserver vaskora_devservers plctool)
endif()
