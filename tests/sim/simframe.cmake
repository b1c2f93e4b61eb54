# The simulation window in the program's main window (offscreen): frame, views and I/O
# panels on the real simulation server, and the drop of the simulation.
if(NOT VASKORA_CORE_ONLY)
  find_package(Qt6 QUIET COMPONENTS Test)
endif()
vaskora_test(test_simframe
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/simframe_test.cpp
  LIBS vaskora_project_gui vaskora_app_gui vaskora_sim vaskora_project vaskora_online Qt6::Test GUI)
if(TARGET test_simframe)
  # The frame and its views are created by class name, as in the program.
  target_link_libraries(test_simframe PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaskora_sim_gui>")
  set_target_properties(test_simframe PROPERTIES LINK_LIBRARY_OVERRIDE_vaskora_sim_gui WHOLE_ARCHIVE)
  add_dependencies(test_simframe vaskora_panels panelgen vaskora_devservers vaskora_devices Hullan2E Hullan2G kavorm
                   PlantG PlantE)
endif()
