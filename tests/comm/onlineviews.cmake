# The operation and diagnosis windows offscreen: frames, the compact controllers' view on
# an engine that does not poll, and the windows in the program's main window against the
# emulator over Modbus TCP.
vaskora_test(test_onlineviews_gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/onlineviews_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
          ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp ${CMAKE_SOURCE_DIR}/src/app/enginesetup.cpp
  LIBS vaskora_comm vaskora_comm_gui vaskora_project_gui vaskora_app_gui vaskora_sim GUI)
if(TARGET test_onlineviews_gui)
  # The online frames and the parameter window, registered by class name as in the program.
  # Linked as the program links them (the printout's GUI library links the last two plainly
  # as well, so they are kept whole wherever they appear).
  target_link_libraries(test_onlineviews_gui PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>"
                                                     "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_program_gui>"
                                                     "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_online_gui>"
                                                     "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_sim_gui>")
  set_target_properties(test_onlineviews_gui PROPERTIES LINK_LIBRARY_OVERRIDE_vaskora_program_gui WHOLE_ARCHIVE
                                                        LINK_LIBRARY_OVERRIDE_vaskora_online_gui WHOLE_ARCHIVE
                                                        LINK_LIBRARY_OVERRIDE_vaskora_sim_gui WHOLE_ARCHIVE)
  target_include_directories(test_onlineviews_gui PRIVATE ${CMAKE_SOURCE_DIR}/tests/project)
  add_dependencies(test_onlineviews_gui emulator tolvane vaskora_devservers vaskora_devices Hullan2E Hullan2G kavorm
                   PlantG PlantE VyTrend vaskora_panels panelgen)
endif()
