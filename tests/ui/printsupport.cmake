# Qt's print support loaded on first use, and a missing print module said. The test links
# the views but not Qt's print support; it reads the program file's libraries.
vaskora_test(test_printsupport SOURCES ${CMAKE_CURRENT_LIST_DIR}/printsupport_test.cpp LIBS vaskora_ui_gui GUI)
if(TARGET test_printsupport)
  add_dependencies(test_printsupport Hullan2E)
  if(TARGET Orvandel)
    add_dependencies(test_printsupport Orvandel)
  endif()
endif()
