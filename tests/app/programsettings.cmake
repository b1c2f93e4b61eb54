# The built program and its settings file: damaged lines are named at the start; ended
# by a termination signal as by a close, the settings written on the way out are on
# disk, or their loss is reported.
if(TARGET Orvandel)
  vaskora_test(test_programsettings SOURCES ${CMAKE_CURRENT_LIST_DIR}/programsettings_test.cpp)
  add_dependencies(test_programsettings Orvandel)
endif()
# The program's start and end: quiet start, missing libraries, a bad command-line file.
if(TARGET test_programsettings)
  target_sources(test_programsettings PRIVATE ${CMAKE_CURRENT_LIST_DIR}/startup_program_test.cpp)
  add_dependencies(test_programsettings Hullan2G Hullan2E)
endif()
