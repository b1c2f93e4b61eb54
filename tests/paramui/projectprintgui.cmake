# The section choice of the project printout and the printout through the program's menus
# to a PDF file (offscreen; the pages rendered and looked at).
vaskora_test(test_projectprintgui SOURCES ${CMAKE_CURRENT_LIST_DIR}/projectprintgui_test.cpp
  LIBS vaskora_app_gui "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>" GUI)
if(TARGET test_projectprintgui)
  add_dependencies(test_projectprintgui vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()
