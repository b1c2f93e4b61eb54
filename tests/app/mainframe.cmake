vaskora_test(test_mainframe SOURCES ${CMAKE_CURRENT_LIST_DIR}/mainframe_test.cpp LIBS vaskora_app_gui GUI)
if(TARGET test_mainframe)
  add_dependencies(test_mainframe Hullan2G Hullan2E)
endif()
# The built program's command-line answers that need no display.
if(TARGET Orvandel)
  vaskora_test(test_commandline SOURCES ${CMAKE_CURRENT_LIST_DIR}/commandline_test.cpp)
  target_compile_definitions(test_commandline PRIVATE ORVANDEL_PROGRAM="$<TARGET_FILE:Orvandel>"
    VASKORA_VERSION_TEXT="${PROJECT_VERSION}" VASKORA_NM="${CMAKE_NM}")
  add_dependencies(test_commandline Orvandel)
endif()
