# The Lumo wizard's output grid fill on a full system against the real server, in turns
# with as many bare round trips as it makes; the extended type-21 set's open and entry
# load per entry, beside the Q90P set's.
if(TARGET vaskora_paramui_gui)
  add_executable(bench_lumo ${CMAKE_CURRENT_LIST_DIR}/lumo_bench.cpp)
  target_link_libraries(bench_lumo PRIVATE vaskora_paramui_gui benchmark::benchmark)
  target_include_directories(bench_lumo PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_lumo PRIVATE vaskora_testpaths)
  set_target_properties(bench_lumo PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_lumo vaskora_devservers vaskora_devices vaskora_panels)
endif()
