# Windows that end while their project is built or changed, with the program's pumping,
# and the end of the session asked for while a dialog is open (offscreen).
vaskora_test(test_reentry SOURCES ${CMAKE_CURRENT_LIST_DIR}/reentry_test.cpp
  LIBS vaskora_app_gui "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>" GUI)
if(TARGET test_reentry)
  add_dependencies(test_reentry Hullan2G Hullan2E vaskora_devservers vaskora_devices XavelG XotilI XunorE)
endif()
