# The built program ends by a termination signal as by a close: the settings written
# on the way out are on disk, or their loss is reported.
if(TARGET Orvandel)
  vaskora_test(test_settingsexit SOURCES ${CMAKE_CURRENT_LIST_DIR}/settingsexit_test.cpp)
  target_compile_definitions(test_settingsexit PRIVATE ORVANDEL_PROGRAM="$<TARGET_FILE:Orvandel>")
  add_dependencies(test_settingsexit Orvandel)
endif()
