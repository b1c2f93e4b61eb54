# The simulation engine and the family simulations, with the language library for the
# trend channel names and the plant libraries; against the real simulation server with
# the project document's transfers.
vaskora_test(test_sim_engine
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/simulation_test.cpp ${CMAKE_CURRENT_LIST_DIR}/simserver_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/simnpx_test.cpp
  LIBS vaskora_sim vaskora_project vaskora_online ${CMAKE_DL_LIBS})
if(TARGET test_sim_engine)
  add_dependencies(test_sim_engine kavorm PlantG PlantE Hullan2E Hullan2G VyTrend vaskora_devservers vaskora_devices)
  # The family sources, for what their firmware statements name (rated currents).
endif()
