# What the program loads or starts at run time is built with the program itself (the
# target that scripts/run builds), not only with the tests: the build graph of Orvandel
# holds the help files, the device help, the trend viewer, the PLC tool, the ISO 1745
# library and the readme viewers.
if(TARGET Orvandel AND CMAKE_GENERATOR STREQUAL "Ninja")
  add_test(NAME program_target_builds_what_the_program_loads
    COMMAND ${CMAKE_COMMAND} -DNINJA=${CMAKE_MAKE_PROGRAM} -DBUILD=${CMAKE_BINARY_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/programdeps/check.cmake)
endif()
