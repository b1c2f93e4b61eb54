# The editions from one source: the table of the edition titles against the shipped
# support, and the program of this build started with its own title. Label "edition":
# scripts/test runs them again in the standard edition's build (build-standard/).
vaskora_test(test_edition SOURCES ${CMAKE_CURRENT_LIST_DIR}/edition_test.cpp
  LIBS vaskora_app_gui vaskora_program_gui vaskora_project_gui vaskora_paramui_gui vaskora_sim GUI LABELS edition)
if(TARGET test_edition)
  add_dependencies(test_edition vaskora_help Hullan2G Hullan2E vaskora_devservers vaskora_devices pravik tolvane kavorm
                   PlantG PlantE)
endif()
# What the edition tests need, and no more: scripts/test builds this in the standard
# edition's folder.
if(TARGET test_edition)
  add_custom_target(vaskora_edition_tests)
  add_dependencies(vaskora_edition_tests test_edition Orvandel)
  # The batch read lines of every shipped type run in each edition built (batchprogram.cmake).
  if(TARGET test_batchprogram)
    add_dependencies(vaskora_edition_tests test_batchprogram)
  endif()
endif()

# The build's check of the title (cmake/EditionTitleCheck.cmake): an empty title and
# characters that cannot stand in the settings key path fail the configuration; the
# edition names and other texts pass.
string(ASCII 9 _tab)
string(ASCII 10 _lf)
string(ASCII 127 _del)
set(_refused "" "Vaskora\\Expert" "Vas${_tab}kora" "Vaskora${_lf}" "Vas${_del}")
set(_accepted "TAVU Vadavoziduzi" "TX38/10" "Vaskora" "V\"ask?ora" "Ölwerk Vaskora")
set(_n 0)
foreach(_title IN LISTS _refused _accepted)
  math(EXPR _n "${_n} + 1")
  if("${_title}" IN_LIST _refused)
    set(_name EditionTitle.BuildRefusesTitle${_n})
  else()
    set(_name EditionTitle.BuildAcceptsTitle${_n})
  endif()
  add_test(NAME ${_name}
           COMMAND ${CMAKE_COMMAND} "-DVASKORA_EDITION_TITLE=${_title}" -P ${CMAKE_SOURCE_DIR}/cmake/EditionTitleCheck.cmake)
  set_tests_properties(${_name} PROPERTIES LABELS edition)
  if("${_title}" IN_LIST _refused)
    # Refused with the check's own message, not by some other failure.
    set_tests_properties(${_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "VASKORA_EDITION_TITLE (is empty|\"[^\"]*\" holds a backslash|holds the control character)")
  endif()
endforeach()
