# The trend windows offscreen: graph, value panel, frame, document, settings dialog.
vaskora_test(test_trendwindows
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/trendgraf_test.cpp ${CMAKE_CURRENT_LIST_DIR}/trendframe_test.cpp
  LIBS vaskora_online_gui vaskora_app_gui GUI)
if(TARGET test_trendwindows)
  add_dependencies(test_trendwindows Hullan2E Hullan2G VyTrend)
endif()
