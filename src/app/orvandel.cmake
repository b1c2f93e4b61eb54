# Orvandel, the program.
if(NOT VASKORA_CORE_ONLY)
  add_executable(Orvandel ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
  target_link_libraries(Orvandel PRIVATE vaskora_platform)
  target_compile_definitions(Orvandel PRIVATE VASKORA_VERSION_TEXT="${PROJECT_VERSION}")
  vaskora_embed_version(Orvandel ${VASKORA_PRODUCT_VERSION})
endif()
