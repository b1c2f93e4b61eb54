# Binding of the text resource libraries (loaded with dlopen from the program folder).
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/textlibraries.cpp)
list(APPEND CORE_LIBS ${CMAKE_DL_LIBS})
