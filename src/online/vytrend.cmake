# libVyTrend.so: the exported trend interface (vytrend.h), in the program folder. It
# links only stateless parts of the platform layer (shared memory names, processes,
# INI files, number texts); the version script keeps everything but the 22 functions
# and their ordinal table out of the exports. It stays loaded once loaded (nodelete):
# the threads that reap viewer processes run its code.
add_library(VyTrend SHARED
  ${CMAKE_CURRENT_LIST_DIR}/vytrend.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vytrend_viewer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/vytrendstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trenddisplay.cpp)
set_target_properties(VyTrend PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/vytrend.map)
target_include_directories(VyTrend PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(VyTrend PRIVATE vaskora_platform ${CMAKE_DL_LIBS})
target_link_options(VyTrend PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/vytrend.map -Wl,-Bsymbolic
  -Wl,-z,nodelete)
vaskora_embed_version(VyTrend ${VASKORA_PRODUCT_VERSION})
