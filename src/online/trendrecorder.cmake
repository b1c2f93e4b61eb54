# Trend recorder, trend text file, trend time texts, display endpoints and the online
# recording file base; the recorder works on blocks through libVyTrend.
list(APPEND CORE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/trenddisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendfilebase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendrecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendrecorder_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendsettingscopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trendtime.cpp)
list(APPEND CORE_LIBS VyTrend vaskora_devmodel)
