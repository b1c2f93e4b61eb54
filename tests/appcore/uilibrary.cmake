vaskora_test(test_uilibrary SOURCES ${CMAKE_CURRENT_LIST_DIR}/uilibrary_test.cpp LIBS vaskora_appcore)
if(TARGET test_uilibrary)
  add_dependencies(test_uilibrary Hullan2G Hullan2E)
endif()
