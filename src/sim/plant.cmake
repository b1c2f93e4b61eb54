# The cyclic task under the device simulation, the built-in plant model with its
# numerics, the adapter of the plant-model library and its parameter schemes.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/cyclictask.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantmodel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantmodeladapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantschemestore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/plantstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/simplantschemes.cpp)
list(APPEND CORE_LIBS vaskora_appcore vaskora_devmodel ${CMAKE_DL_LIBS})
