# Open + LoadEntries of the largest shipped device, enumeration alone and a full refresh,
# against the real device-library server.
add_executable(bench_paramset ${CMAKE_CURRENT_LIST_DIR}/paramset.cpp)
target_link_libraries(bench_paramset PRIVATE vaskora_devmodel benchmark::benchmark)
target_link_libraries(bench_paramset PRIVATE vaskora_testpaths)
set_target_properties(bench_paramset PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
add_dependencies(bench_paramset vaskora_devservers)
# The floor of a program start (spawn and exit), for the device server's start.
add_executable(bench_trivial_program ${CMAKE_CURRENT_LIST_DIR}/trivial_program.cpp)
set_target_properties(bench_trivial_program PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
# Linked as the server is (static, position independent, packed relocations), so that what
# the server's start costs above it is its own work.
if(VASKORA_HAVE_STATIC_PIE AND NOT VASKORA_SANITIZE AND NOT VASKORA_TSAN AND NOT VASKORA_FUZZ)
  target_link_options(bench_trivial_program PRIVATE -static-pie)
  set_target_properties(bench_trivial_program PROPERTIES SKIP_BUILD_RPATH ON)
  if(VASKORA_HAVE_PACKED_RELOCS)
    target_link_options(bench_trivial_program PRIVATE -Wl,-z,pack-relative-relocs)
  endif()
endif()
add_dependencies(bench_paramset bench_trivial_program)
target_compile_definitions(bench_paramset PRIVATE VASKORA_BENCH_TRIVIAL="$<TARGET_FILE:bench_trivial_program>")
