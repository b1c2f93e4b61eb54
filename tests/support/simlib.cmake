# The device-simulation server ("DS..." programs) through the call channel: snapshot
# blocks, images, the firmware in a closed loop with the built-in plant model; and its
# firmware on families made in the test, without a server process.
vaskora_test(test_simlib
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/simlib_test.cpp ${CMAKE_CURRENT_LIST_DIR}/simfirmware_test.cpp
          ${CMAKE_SOURCE_DIR}/support/devserver/simlibrary.cpp ${CMAKE_SOURCE_DIR}/support/devserver/simlib_firmware.cpp
          ${CMAKE_SOURCE_DIR}/support/devserver/devlibrary.cpp
  LIBS vaskora_devmodel vaskora_sim vaskora_famdata vaskora_famline)
add_dependencies(test_simlib vaskora_devservers)
