# The help window against a bare QTextBrowser showing the same page.
if(TARGET vaskora_ui_gui)
  add_executable(bench_help ${CMAKE_CURRENT_LIST_DIR}/help_bench.cpp)
  target_link_libraries(bench_help PRIVATE vaskora_ui_gui Qt6::Help benchmark::benchmark)
  target_include_directories(bench_help PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_help PRIVATE vaskora_testpaths)
  set_target_properties(bench_help PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_help vaskora_help)
endif()
