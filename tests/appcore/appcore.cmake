# Options object, formatted texts, paths, time texts, version text, language selection.
vaskora_test(test_locstring SOURCES ${CMAKE_CURRENT_LIST_DIR}/locstring_test.cpp LIBS vaskora_appcore)
vaskora_test(test_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/options_test.cpp LIBS vaskora_appcore)
vaskora_test(test_timetext SOURCES ${CMAKE_CURRENT_LIST_DIR}/timetext_test.cpp LIBS vaskora_appcore)
vaskora_test(test_filepath SOURCES ${CMAKE_CURRENT_LIST_DIR}/filepath_test.cpp LIBS vaskora_appcore)
vaskora_test(test_language SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_test.cpp LIBS vaskora_appcore)
vaskora_test(test_versiontext SOURCES ${CMAKE_CURRENT_LIST_DIR}/versiontext_test.cpp LIBS vaskora_appcore)

# A stand-in for a device-server binary: built with the servers' major version 4.
add_executable(version_probe_server ${CMAKE_CURRENT_LIST_DIR}/version_probe.c)
set_target_properties(version_probe_server PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests AUTOMOC OFF)
vaskora_embed_version(version_probe_server ${VASKORA_SERVER_VERSION})
# The test program itself carries the product version (GetModuleVersionText of the program).
vaskora_embed_version(test_versiontext ${VASKORA_PRODUCT_VERSION})
add_dependencies(test_versiontext version_probe_server Hullan2G Hullan2E)
if(TARGET Orvandel)
  target_compile_definitions(test_versiontext PRIVATE VASKORA_TEST_HAS_ORVANDEL=1)
  add_dependencies(test_versiontext Orvandel)
endif()
foreach(_t test_locstring test_language test_filepath)
  add_dependencies(${_t} Hullan2G Hullan2E)
endforeach()
