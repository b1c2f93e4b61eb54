# The bitmap resources of the built language libraries, and the tool that renders them.
vaskora_test(test_hullanbitmaps SOURCES ${CMAKE_CURRENT_LIST_DIR}/hullanbitmaps_test.cpp
  LIBS vaskora_appcore vaskora_hullan_tables ${CMAKE_DL_LIBS})
if(TARGET test_hullanbitmaps)
  add_dependencies(test_hullanbitmaps Hullan2G Hullan2E bitmapgen)
  target_compile_definitions(test_hullanbitmaps PRIVATE VASKORA_TEST_TANGO_DIR="${VASKORA_TANGO_DIR}")
endif()
