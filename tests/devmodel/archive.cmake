vaskora_test(test_archive_format SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_format_test.cpp LIBS vaskora_devmodel)
vaskora_test(test_archive_object SOURCES ${CMAKE_CURRENT_LIST_DIR}/vyarchive_test.cpp LIBS vaskora_devmodel)
vaskora_test(test_archive_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/archive_fuzz_test.cpp LIBS vaskora_devmodel)
vaskora_test(test_xmlwriter SOURCES ${CMAKE_CURRENT_LIST_DIR}/xmlwriter_test.cpp LIBS vaskora_devmodel)
