# The operation views of the multi-channel controllers (Npx, the modular system and its
# soft controller).
list(APPEND GUI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/operationviewmulti.cpp)
