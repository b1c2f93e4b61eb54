# The port-request relay: the library itself (terminals, frames, the address lock, the
# folder), the simulation's relay ports against the real simulation server, a third-party
# Modbus client on a terminal, and the Modbus driver and the online engine on port 19.
add_executable(relay_holder ${CMAKE_CURRENT_LIST_DIR}/relay_holder.cpp)
target_link_libraries(relay_holder PRIVATE ${CMAKE_DL_LIBS})
set_target_properties(relay_holder PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
vaskora_test(test_sim_relay
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/relay_test.cpp
  LIBS vaskora_sim vaskora_project vaskora_online vaskora_program vaskora_comm pravik_core ${CMAKE_DL_LIBS})
if(TARGET test_sim_relay)
  if(TARGET Orvandel)
    target_compile_definitions(test_sim_relay PRIVATE VASKORA_TEST_HAS_ORVANDEL=1)
    add_dependencies(test_sim_relay Orvandel)
  endif()
  add_dependencies(test_sim_relay relay_holder pravik tolvane ostrel kavorm PlantG PlantE Hullan2E vaskora_devservers
                   vaskora_devices)
endif()
