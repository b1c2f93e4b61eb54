# Interface settings, the Modbus connection against the device emulator, and the Modbus
# access library.
vaskora_test(test_comm
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/interfacesettings_test.cpp ${CMAKE_CURRENT_LIST_DIR}/modbusconnection_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
  LIBS vaskora_comm)
add_dependencies(test_comm emulator tolvane)
