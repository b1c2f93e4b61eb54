# Print from the operation, diagnosis and simulation windows: the project printout of their
# document, through the program's menus, into a PDF file.
vaskora_test(test_printforward_gui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/printforward_gui_test.cpp ${CMAKE_CURRENT_LIST_DIR}/emulatorprocess.cpp
          ${CMAKE_SOURCE_DIR}/src/app/commsetup.cpp ${CMAKE_SOURCE_DIR}/src/app/enginesetup.cpp
  LIBS vaskora_comm vaskora_comm_gui vaskora_project_gui vaskora_app_gui vaskora_sim GUI)
if(TARGET test_printforward_gui)
  # The windows registered by class name as in the program, the printout with them.
  target_link_libraries(test_printforward_gui PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>"
                                                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_program_gui>"
                                                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_online_gui>"
                                                      "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_sim_gui>")
  set_target_properties(test_printforward_gui PROPERTIES LINK_LIBRARY_OVERRIDE_vaskora_program_gui WHOLE_ARCHIVE
                                                         LINK_LIBRARY_OVERRIDE_vaskora_online_gui WHOLE_ARCHIVE
                                                         LINK_LIBRARY_OVERRIDE_vaskora_sim_gui WHOLE_ARCHIVE)
  target_include_directories(test_printforward_gui PRIVATE ${CMAKE_SOURCE_DIR}/tests/project)
  add_dependencies(test_printforward_gui emulator tolvane vaskora_devservers vaskora_devices Hullan2E Hullan2G kavorm
                   vaskora_panels panelgen PlantG PlantE VyTrend)
endif()
