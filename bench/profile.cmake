# Profile editor: building the segment grid of a 255-segment profile against a bare grid
# given the same rows and cells; Load + Save of a 255-segment profile file against the
# file read and split into lines and its bytes written, flushed and renamed; in turns.
if(TARGET vaskora_program_gui)
  add_executable(bench_profile ${CMAKE_CURRENT_LIST_DIR}/profile_bench.cpp)
  target_link_libraries(bench_profile PRIVATE vaskora_program_gui benchmark::benchmark)
  target_include_directories(bench_profile PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_profile PRIVATE vaskora_testpaths)
  set_target_properties(bench_profile PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_profile Hullan2E)
endif()
