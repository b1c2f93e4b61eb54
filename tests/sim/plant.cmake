# The plant models (numerics, lists, the library adapter with our plant-model library,
# the scheme store) and the cyclic task (its own target, also run under ThreadSanitizer).
vaskora_test(test_sim_plant SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/plantstate_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantmodel_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantadapter_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantschemes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simplantschemes_test.cpp
  LIBS vaskora_sim ${CMAKE_DL_LIBS})
if(TARGET test_sim_plant)
  add_dependencies(test_sim_plant kavorm PlantG PlantE)
endif()
vaskora_test(test_sim_task SOURCES ${CMAKE_CURRENT_LIST_DIR}/cyclictask_test.cpp LIBS vaskora_sim)
