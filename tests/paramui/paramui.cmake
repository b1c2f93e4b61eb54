# The parameter editor's tables on the shipped support and the real device-library server.
vaskora_test(test_paramui SOURCES ${CMAKE_CURRENT_LIST_DIR}/tabledataview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tablevisibleview_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tableextoplview_test.cpp
  LIBS vaskora_paramui_gui GUI)
if(TARGET test_paramui)
  add_dependencies(test_paramui vaskora_devservers vaskora_devicehelp Hullan2G Hullan2E)
endif()

# The parameter frame in the program's main window with a project document, its menus
# and help, and the project information window's menus.
if(NOT VASKORA_CORE_ONLY)
  find_package(Qt6 QUIET COMPONENTS Test)
endif()
vaskora_test(test_parameterframe SOURCES ${CMAKE_CURRENT_LIST_DIR}/parameterframe_test.cpp
  LIBS vaskora_paramui_gui vaskora_app_gui Qt6::Test GUI)
if(TARGET test_parameterframe)
  add_dependencies(test_parameterframe vaskora_devservers vaskora_devices Hullan2E Hullan2G)
endif()
