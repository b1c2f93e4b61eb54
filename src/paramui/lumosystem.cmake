# The Lumo modular system without a display: slots, references, outputs.
list(APPEND CORE_SOURCES ${CMAKE_CURRENT_LIST_DIR}/lumosystem.cpp)
