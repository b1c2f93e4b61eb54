# The setpoint profile, its file and the Qt-free logic of the profile editor.
vaskora_test(test_profile SOURCES ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileitems_test.cpp ${CMAKE_CURRENT_LIST_DIR}/profilechart_test.cpp LIBS vaskora_program)
add_dependencies(test_profile Hullan2E Hullan2G)
# The program-transfer port against the device emulator's program memory.
vaskora_test(test_programport SOURCES ${CMAKE_CURRENT_LIST_DIR}/programport_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp LIBS vaskora_program vaskora_comm)
add_dependencies(test_programport emulator tolvane Hullan2E vaskora_devices)
# The data-logger upload against the device emulator's logger, and its decoder.
vaskora_test(test_loggerupload SOURCES ${CMAKE_CURRENT_LIST_DIR}/loggerupload_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp LIBS vaskora_program vaskora_comm)
add_dependencies(test_loggerupload emulator tolvane Hullan2E vaskora_devices)
