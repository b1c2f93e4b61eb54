# The simulated front panels: display widgets, keys and entry fields, the family
# faceplates on the shipped front-panel libraries, and the simulation view base on a
# running simulation.
vaskora_test(test_sim_panels GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/displaywidgets_test.cpp ${CMAKE_CURRENT_LIST_DIR}/faceplates_test.cpp
  LIBS vaskora_sim_gui vaskora_sim vaskora_project vaskora_online ${CMAKE_DL_LIBS})
if(TARGET test_sim_panels)
  add_dependencies(test_sim_panels vaskora_panels panelgen Hullan2E vaskora_devservers vaskora_devices kavorm PlantG PlantE)
endif()
# Not a test: every faceplate kind in one window, for looking at the panels on a display.
if(TARGET vaskora_sim_gui)
  add_executable(panelgallery ${CMAKE_CURRENT_LIST_DIR}/panelgallery.cpp)
  target_link_libraries(panelgallery PRIVATE vaskora_sim_gui vaskora_sim vaskora_project ${CMAKE_DL_LIBS})
  target_include_directories(panelgallery PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(panelgallery PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
