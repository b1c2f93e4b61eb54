# The section choice of the project printout and the printout through the program's menus
# to a PDF file (offscreen; the pages rendered and looked at).
vaskora_test(test_projectprintgui SOURCES ${CMAKE_CURRENT_LIST_DIR}/projectprintgui_test.cpp
  LIBS vaskora_app_gui "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>" Qt6::PrintSupport GUI)
if(TARGET test_projectprintgui)
  add_dependencies(test_projectprintgui vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()
# The device page names the program file's version: the test program carries the product's
# version marker as Orvandel does, and the text the page must show.
if(TARGET test_projectprintgui)
  vaskora_embed_version(test_projectprintgui ${VASKORA_PRODUCT_VERSION})
  list(GET VASKORA_PRODUCT_VERSION 0 _major)
  list(GET VASKORA_PRODUCT_VERSION 1 _minor)
  list(GET VASKORA_PRODUCT_VERSION 3 _revision)
  target_compile_definitions(test_projectprintgui PRIVATE
    VASKORA_TEST_PROGRAM_VERSION="${_major}.${_minor} SR${_revision}")
endif()
# The device support counts as installed only with its text files, which the panels target
# writes: a build of this target alone must make them too.
if(TARGET test_projectprintgui AND TARGET vaskora_panels)
  add_dependencies(test_projectprintgui vaskora_panels)
endif()
