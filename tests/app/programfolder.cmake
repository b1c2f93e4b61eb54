# The program folder copied elsewhere runs on its own libraries: every run path is
# relative to the file ($ORIGIN), and the loader takes each library of ours from the copy,
# never from the build folder (programfolder/check.py).
if(TARGET Orvandel)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_test(NAME program_folder_copy_loads_its_own_libraries
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/programfolder/check.py ${VASKORA_BIN_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(program_folder_copy_loads_its_own_libraries PROPERTIES TIMEOUT 300)
endif()
