# The readme viewers Readme and Liesmich.
vaskora_test(test_readme SOURCES ${CMAKE_CURRENT_LIST_DIR}/readme_test.cpp LIBS vaskora_readme GUI)
if(TARGET test_readme)
  add_dependencies(test_readme Readme Liesmich)
endif()
