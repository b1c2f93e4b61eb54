# Orvandel, the program.
if(NOT VASKORA_CORE_ONLY)
  add_executable(Orvandel ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/commsetup.cpp)
  target_link_libraries(Orvandel PRIVATE vaskora_app_gui vaskora_project_gui vaskora_ui_gui vaskora_comm vaskora_devmodel vaskora_appcore vaskora_platform Qt6::Widgets)
  # The Modbus access library is bound by name from the program folder.
  add_dependencies(Orvandel tolvane emulator)
  target_compile_definitions(Orvandel PRIVATE VASKORA_VERSION_TEXT="${PROJECT_VERSION}")
  vaskora_embed_version(Orvandel ${VASKORA_PRODUCT_VERSION})
  # The language libraries are loaded from the program folder at start.
  add_dependencies(Orvandel Hullan2G Hullan2E)
  # ... and at least one family's device support, and the text libraries the
  # parameter sets load by name.
  add_dependencies(Orvandel vaskora_devservers vaskora_panels XavelG XotilI XunorE)
endif()
