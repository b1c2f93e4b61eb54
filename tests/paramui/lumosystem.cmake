# The Lumo slot system without a window, on the shipped support and the real server.
vaskora_test(test_lumosystem SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumosystem_test.cpp
  LIBS vaskora_paramui vaskora_devmodel vaskora_appcore)
if(TARGET test_lumosystem)
  add_dependencies(test_lumosystem vaskora_devservers vaskora_devices)
endif()
# The output assignment window in the main window with a project document (offscreen).
if(NOT VASKORA_CORE_ONLY)
  vaskora_test(test_lumooutputframe SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumooutputframe_test.cpp
    LIBS vaskora_paramui_gui vaskora_app_gui GUI)
  if(TARGET test_lumooutputframe)
    add_dependencies(test_lumooutputframe vaskora_devservers vaskora_devices Hullan2E Hullan2G)
  endif()
endif()
# The Lumo system wizard in the main window with a new modular project (offscreen).
if(NOT VASKORA_CORE_ONLY)
  vaskora_test(test_lumowizard SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumowizard_test.cpp
    LIBS vaskora_paramui_gui vaskora_app_gui GUI)
  if(TARGET test_lumowizard)
    add_dependencies(test_lumowizard vaskora_devservers vaskora_devices Hullan2E Hullan2G)
  endif()
endif()
