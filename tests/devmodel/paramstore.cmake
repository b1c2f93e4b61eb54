# Parameter-set rules, password forms, description-tree walk and transfer list.
vaskora_test(test_paramrules
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/paramrules_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/passwordprotect_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/desctree_test.cpp
  LIBS vaskora_devmodel)
if(TARGET test_paramrules)
  add_dependencies(test_paramrules vaskora_devices)
endif()

vaskora_test(test_transferlist
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/transferlist_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/serverlink_fixture.cpp
  LIBS vaskora_devmodel)
if(TARGET test_transferlist)
  add_dependencies(test_transferlist vaskora_devservers vaskora_devices)
endif()

vaskora_test(test_paramstore
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/paramset_store_test.cpp
  LIBS vaskora_devmodel)
if(TARGET test_paramstore)
  add_dependencies(test_paramstore vaskora_devservers vaskora_devices)
endif()
