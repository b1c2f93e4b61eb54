# The program running a batch job quietly against the device emulator.
if(TARGET Orvandel)
  vaskora_test(test_batchprogram
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/batch_program_test.cpp ${CMAKE_SOURCE_DIR}/tests/comm/emulatorprocess.cpp
    LIBS vaskora_appcore vaskora_devmodel)
  add_dependencies(test_batchprogram Orvandel Hullan2E emulator)
endif()
