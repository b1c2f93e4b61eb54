# The device-support data of support/devices: the family-data library, and the front-panel
# libraries the build generates into the program folder.
vaskora_test(test_famdata SOURCES ${CMAKE_CURRENT_LIST_DIR}/famdata_test.cpp LIBS vaskora_famdata)
vaskora_test(test_panels SOURCES ${CMAKE_CURRENT_LIST_DIR}/panels_test.cpp LIBS vaskora_devmodel)
if(TARGET test_panels)
  add_dependencies(test_panels vaskora_panels panelgen)
endif()
if(TARGET test_famdata)
  # The data the build embeds in the servers.
  get_property(_famdata_incdir GLOBAL PROPERTY VASKORA_FAMDATA_INCLUDE_DIR)
  target_include_directories(test_famdata PRIVATE ${_famdata_incdir})
  add_dependencies(test_famdata vaskora_devices)
endif()

# Where family entries lie on the Modbus line (the emulator's map, the generator's check).
vaskora_test(test_famline SOURCES ${CMAKE_CURRENT_LIST_DIR}/famline_test.cpp LIBS vaskora_famline)

# The generator's checks against the program: key lists, tree terms, stems.
vaskora_test(test_famkeys SOURCES ${CMAKE_CURRENT_LIST_DIR}/famkeys_test.cpp LIBS vaskora_famline)
