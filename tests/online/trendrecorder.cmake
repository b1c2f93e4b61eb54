# Trend recorder, trend text file, time texts and the recording file base.
vaskora_test(test_trendrecorder
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trendrecorder_test.cpp ${CMAKE_CURRENT_LIST_DIR}/trendfile_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/trendsettingscopy_test.cpp
  LIBS vaskora_online)
