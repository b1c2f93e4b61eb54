# The family operation views of the Qv800 controllers, the Sinta line and the Hlm devices
# offscreen, on the shipped device sets, over engines that record the writes the views queue.
vaskora_test(test_familyviews_gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/familyviews_gui_test.cpp
  LIBS vaskora_comm vaskora_comm_gui vaskora_project_gui GUI)
if(TARGET test_familyviews_gui)
  # The views are found by class name, as the operation frame finds them.
  target_link_libraries(test_familyviews_gui PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_online_gui>")
  set_target_properties(test_familyviews_gui PROPERTIES LINK_LIBRARY_OVERRIDE_vaskora_online_gui WHOLE_ARCHIVE)
  target_include_directories(test_familyviews_gui PRIVATE ${CMAKE_SOURCE_DIR}/tests/project)
  add_dependencies(test_familyviews_gui vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()
