# The text resource libraries, loaded from the program folder as the program loads them.
vaskora_test(test_textlib SOURCES ${CMAKE_CURRENT_LIST_DIR}/textlib_test.cpp LIBS ${CMAKE_DL_LIBS})
if(TARGET test_textlib)
  add_dependencies(test_textlib XavelG XotilI XunorE)
  target_compile_definitions(test_textlib PRIVATE VASKORA_NM="${CMAKE_NM}")
endif()
