# The language libraries: their tables as the build reads and checks them, and the built
# libraries in the program folder.
vaskora_test(test_hullan SOURCES ${CMAKE_CURRENT_LIST_DIR}/hullan_test.cpp
  LIBS vaskora_hullan_tables vaskora_appcore ${CMAKE_DL_LIBS})
if(TARGET test_hullan)
  add_dependencies(test_hullan Hullan2G Hullan2E)
endif()
