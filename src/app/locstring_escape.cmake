list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/locstring_escape.cpp)
