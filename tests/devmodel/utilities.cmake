# Path, wildcard and folder-walk helpers, registry helpers, name map, colour-table rule.
vaskora_test(test_devmodel_utilities SOURCES ${CMAKE_CURRENT_LIST_DIR}/utilities_test.cpp LIBS vaskora_devmodel)
# The mail sender against a stand-in xdg-email.
vaskora_test(test_mapimail SOURCES ${CMAKE_CURRENT_LIST_DIR}/mapimail_test.cpp LIBS vaskora_devmodel)
