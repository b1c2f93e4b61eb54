# Binding of the text resource libraries from the program folder.
vaskora_test(test_textlibbind SOURCES ${CMAKE_CURRENT_LIST_DIR}/textlibraries_test.cpp LIBS vaskora_devmodel)
if(TARGET test_textlibbind)
  add_dependencies(test_textlibbind XavelG XotilI XunorE)
endif()
