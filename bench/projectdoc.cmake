# Opening and saving a six-device project with the real device-library servers (plain
# times), and the heap a parked device takes.
add_executable(bench_projectdoc ${CMAKE_CURRENT_LIST_DIR}/projectdoc_bench.cpp)
target_link_libraries(bench_projectdoc PRIVATE vaskora_project benchmark::benchmark)
target_link_libraries(bench_projectdoc PRIVATE vaskora_testpaths)
set_target_properties(bench_projectdoc PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_projectdoc vaskora_devservers vaskora_devices)
# The save writes the program's version into the file, read from the running program's
# marker as in Orvandel (without one the whole file would be searched on every save).
vaskora_embed_version(bench_projectdoc ${VASKORA_PRODUCT_VERSION})
