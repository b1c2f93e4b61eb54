# The data table's refresh of the largest shipped section against the real server, in
# turns with as many bare call-channel round trips as that refresh makes; the level list
# fill in turns with a bare grid given its texts.
if(TARGET vaskora_paramui_gui)
  add_executable(bench_paramui ${CMAKE_CURRENT_LIST_DIR}/paramui_bench.cpp)
  target_link_libraries(bench_paramui PRIVATE vaskora_paramui_gui benchmark::benchmark)
  target_include_directories(bench_paramui PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_paramui PRIVATE vaskora_testpaths)
  set_target_properties(bench_paramui PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_paramui vaskora_devservers)
endif()
