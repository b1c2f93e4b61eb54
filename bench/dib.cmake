# Picture benchmarks: PaintDib and one off-screen frame against QPainter::drawImage.
if(TARGET vaskora_ui_gui)
  add_executable(bench_dib ${CMAKE_CURRENT_LIST_DIR}/dib_bench.cpp)
  target_link_libraries(bench_dib PRIVATE vaskora_ui_gui benchmark::benchmark)
  target_include_directories(bench_dib PRIVATE ${CMAKE_SOURCE_DIR}/src)
  set_target_properties(bench_dib PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
