# Qt's own texts in the interface language.
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/qttranslations.cpp)
