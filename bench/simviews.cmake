# The simulation views: a tick of the Q90S view with nothing changed against locking,
# comparing the panel image and copying the words the family moves; the modular family's
# grid rebuilt for 21 modules against filling the same cells into a bare grid.
if(TARGET vaskora_sim_gui)
  add_executable(bench_simviews ${CMAKE_CURRENT_LIST_DIR}/simviews_bench.cpp)
  target_link_libraries(bench_simviews PRIVATE vaskora_sim_gui vaskora_sim benchmark::benchmark)
  target_include_directories(bench_simviews PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_simviews PRIVATE vaskora_testpaths)
  set_target_properties(bench_simviews PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_simviews vaskora_panels Hullan2E)
endif()
