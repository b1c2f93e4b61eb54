# The off-screen drawing surface and packed DIBs as pictures.
vaskora_test(test_dibimage SOURCES ${CMAKE_CURRENT_LIST_DIR}/dibimage_test.cpp LIBS vaskora_app_gui vaskora_devmodel GUI)
