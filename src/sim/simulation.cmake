# The simulation engine on the cyclic task, its relay library access and the family
# simulations.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/pravikrelay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simfactory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simfamilies.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simulation.cpp)
list(APPEND CORE_LIBS vaskora_comm vaskora_online vaskora_project)
