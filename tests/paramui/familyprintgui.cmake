# The project printout of every shipped single-channel controller type and version through
# the program's menus to a PDF file (offscreen), read back with pdftotext.
vaskora_test(test_familyprintgui SOURCES ${CMAKE_CURRENT_LIST_DIR}/familyprintgui_test.cpp
  LIBS vaskora_app_gui "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>" vaskora_famdata GUI)
if(TARGET test_familyprintgui)
  add_dependencies(test_familyprintgui vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()
