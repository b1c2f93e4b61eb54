# The editions from one source: the table of the edition titles against the shipped
# support, and the program of this build started with its own title. Label "edition":
# scripts/test runs them again in the standard edition's build (build-standard/).
vaskora_test(test_edition SOURCES ${CMAKE_CURRENT_LIST_DIR}/edition_test.cpp
  LIBS vaskora_app_gui vaskora_program_gui vaskora_project_gui vaskora_paramui_gui GUI LABELS edition)
if(TARGET test_edition)
  add_dependencies(test_edition vaskora_help Hullan2G Hullan2E vaskora_devservers vaskora_devices)
endif()
# What the edition tests need, and no more: scripts/test builds this in the standard
# edition's folder.
if(TARGET test_edition)
  add_custom_target(vaskora_edition_tests)
  add_dependencies(vaskora_edition_tests test_edition Orvandel)
endif()
