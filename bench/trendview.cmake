# The trend graph: a complete redraw of a full block into a 1920 x 1080 picture against
# QPainter drawing the same decimated polylines; one new sample against the redraw.
if(TARGET vaskora_online_gui)
  add_executable(bench_trendview ${CMAKE_CURRENT_LIST_DIR}/trendview_bench.cpp)
  target_link_libraries(bench_trendview PRIVATE vaskora_online_gui benchmark::benchmark)
  target_include_directories(bench_trendview PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(bench_trendview PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
