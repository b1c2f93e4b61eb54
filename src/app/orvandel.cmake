# Orvandel, the program.
if(NOT VASKORA_CORE_ONLY)
  add_executable(Orvandel ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/vytrendhost.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/commsetup.cpp ${CMAKE_CURRENT_SOURCE_DIR}/enginesetup.cpp
                          ${CMAKE_CURRENT_SOURCE_DIR}/interfacedialogsetup.cpp ${CMAKE_CURRENT_SOURCE_DIR}/windowtrace.cpp)
  # The parameter editor's frames and views are created by class name only: every
  # object of the library is kept.
  target_link_libraries(Orvandel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_paramui_gui>")
  # So are the profile editor's (the document opens it by class name).
  target_link_libraries(Orvandel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_program_gui>")
  # So are the trend frame and its views.
  target_link_libraries(Orvandel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_online_gui>")
  # So are the simulation frame and its family views.
  target_link_libraries(Orvandel PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_sim_gui>")
  # The project printer's libraries link the last two plainly as well: kept whole here.
  set_target_properties(Orvandel PROPERTIES LINK_LIBRARY_OVERRIDE_vaskora_program_gui WHOLE_ARCHIVE
                                            LINK_LIBRARY_OVERRIDE_vaskora_online_gui WHOLE_ARCHIVE
                                            LINK_LIBRARY_OVERRIDE_vaskora_sim_gui WHOLE_ARCHIVE)
  target_link_libraries(Orvandel PRIVATE vaskora_app_gui vaskora_project_gui vaskora_comm_gui vaskora_ui_gui vaskora_sim vaskora_comm vaskora_devmodel vaskora_appcore vaskora_platform Qt6::Widgets)
  # The Modbus access library is bound by name from the program folder.
  add_dependencies(Orvandel tolvane emulator)
  # So is the port-request relay of the simulations.
  add_dependencies(Orvandel pravik)
  target_compile_definitions(Orvandel PRIVATE VASKORA_VERSION_TEXT="${PROJECT_VERSION}")
  vaskora_embed_version(Orvandel ${VASKORA_PRODUCT_VERSION})
  # The language libraries are loaded from the program folder at start.
  add_dependencies(Orvandel Hullan2G Hullan2E)
  # ... and at least one family's device support, and the text libraries the
  # parameter sets load by name.
  add_dependencies(Orvandel vaskora_devservers vaskora_panels XavelG XotilI XunorE)
  # The plant-model library is linked (and loaded once more by the simulation's
  # adapters); the plant-text libraries are loaded by name.
  target_link_libraries(Orvandel PRIVATE "-Wl,--push-state,--no-as-needed" kavorm "-Wl,--pop-state")
  add_dependencies(Orvandel PlantG PlantE)
  # Help > Readme starts the readme viewer of the language from the program folder.
  add_dependencies(Orvandel Readme Liesmich)
  # The program's help and the device help files, the trend viewer the trend interface
  # starts, the PLC tool the PLC coupling starts and the ISO 1745 access library loaded on
  # first use: all of them lie in the program folder once the program is built.
  add_dependencies(Orvandel vaskora_help vaskora_devicehelp Selvitra plctool ostrel)
  # The trend library finds the program's event pump by name while it waits.
  target_link_options(Orvandel PRIVATE "LINKER:--export-dynamic-symbol=VyTrendHostPump")
endif()
# The tips of the day lie beside the program.
if(NOT VASKORA_CORE_ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/support/tips/tipg.txt ${VASKORA_BIN_DIR}/tipg.txt COPYONLY)
  configure_file(${CMAKE_SOURCE_DIR}/support/tips/tipe.txt ${VASKORA_BIN_DIR}/tipe.txt COPYONLY)
endif()
