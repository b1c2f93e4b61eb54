vaskora_test(test_locstring_escape SOURCES ${CMAKE_CURRENT_LIST_DIR}/locstring_escape_test.cpp LIBS vaskora_appcore)
