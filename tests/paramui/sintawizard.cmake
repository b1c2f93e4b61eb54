# The Sinta system wizard of a coupler project in the main window (offscreen), on the
# shipped support and the real device-library server.
if(NOT VASKORA_CORE_ONLY)
  vaskora_test(test_sintawizard SOURCES ${CMAKE_CURRENT_LIST_DIR}/sintawizard_test.cpp
    LIBS vaskora_paramui_gui vaskora_app_gui GUI)
  if(TARGET test_sintawizard)
    add_dependencies(test_sintawizard Hullan2G Hullan2E vaskora_devservers vaskora_devices)
  endif()
endif()
