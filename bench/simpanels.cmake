# The simulated front panels: repainting the Q90S faceplate after its displays, LCD and
# LEDs changed against QPainter drawing the same polygons, cells and LED images; the
# HLM re-layout against QImage::scaled of the same pictures.
if(TARGET vaskora_sim_gui)
  add_executable(bench_simpanels ${CMAKE_CURRENT_LIST_DIR}/simpanels_bench.cpp)
  target_link_libraries(bench_simpanels PRIVATE vaskora_sim_gui vaskora_sim benchmark::benchmark)
  target_include_directories(bench_simpanels PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_simpanels PRIVATE vaskora_testpaths)
  set_target_properties(bench_simpanels PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_simpanels vaskora_panels)
endif()
