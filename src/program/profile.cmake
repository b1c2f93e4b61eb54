# The setpoint profile, its segments and the ".pfl" file, with the Qt-free logic of the
# profile editor's views.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/profile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profileitems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profilechart.cpp)
list(APPEND CORE_LIBS vaskora_devmodel vaskora_appcore)
