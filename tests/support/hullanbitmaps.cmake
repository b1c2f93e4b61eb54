# The bitmap resources of the built language libraries.
vaskora_test(test_hullanbitmaps SOURCES ${CMAKE_CURRENT_LIST_DIR}/hullanbitmaps_test.cpp LIBS vaskora_appcore ${CMAKE_DL_LIBS})
if(TARGET test_hullanbitmaps)
  add_dependencies(test_hullanbitmaps Hullan2G Hullan2E)
endif()
