# Opening projects of 1 to 50 QV 90P devices against the four-device open, in turns, with
# the real device-library servers; and the program's own open of the same files against
# the core open (the program is started from the program folder).
add_executable(bench_projectopen ${CMAKE_CURRENT_LIST_DIR}/projectopen_bench.cpp)
target_include_directories(bench_projectopen PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_projectopen PRIVATE vaskora_project benchmark::benchmark)
target_link_libraries(bench_projectopen PRIVATE vaskora_testpaths)
set_target_properties(bench_projectopen PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_projectopen vaskora_devservers vaskora_devices)
vaskora_embed_version(bench_projectopen ${VASKORA_PRODUCT_VERSION})
if(TARGET Orvandel)
  add_dependencies(bench_projectopen Orvandel)
endif()
