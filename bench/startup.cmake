# Program start to first paint: Orvandel in turns with a bare Qt main window (GUI build only).
if(TARGET Orvandel)
  add_executable(bench_bare_window ${CMAKE_CURRENT_LIST_DIR}/bare_window.cpp)
  target_link_libraries(bench_bare_window PRIVATE Qt6::Widgets)
  set_target_properties(bench_bare_window PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_executable(bench_startup ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(bench_startup PRIVATE vaskora_platform benchmark::benchmark)
  target_compile_definitions(bench_startup PRIVATE VASKORA_BENCH_BIN_DIR="${VASKORA_BIN_DIR}"
                             VASKORA_BENCH_BARE_WINDOW="$<TARGET_FILE:bench_bare_window>")
  set_target_properties(bench_startup PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_startup Orvandel bench_bare_window)
endif()
