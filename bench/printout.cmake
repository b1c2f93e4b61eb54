# Project printout: the full Q90P printout to PDF against QPrinter printing as many pages
# of plain text rows; the composition of the last page against the first.
if(TARGET vaskora_paramui_gui)
  add_executable(bench_printout ${CMAKE_CURRENT_LIST_DIR}/printout_bench.cpp)
  target_link_libraries(bench_printout PRIVATE vaskora_paramui_gui vaskora_app_gui Qt6::PrintSupport benchmark::benchmark)
  target_include_directories(bench_printout PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(bench_printout PRIVATE vaskora_testpaths)
  set_target_properties(bench_printout PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  add_dependencies(bench_printout Hullan2E vaskora_devservers vaskora_devices)
endif()
# The job reads the program file's version for the device page: the bench carries the
# product's version marker as Orvandel does.
if(TARGET bench_printout)
  vaskora_embed_version(bench_printout ${VASKORA_PRODUCT_VERSION})
endif()
# The device support counts as installed only with its text files, which the panels target
# writes: a build of this target alone must make them too.
if(TARGET bench_printout AND TARGET vaskora_panels)
  add_dependencies(bench_printout vaskora_panels)
endif()
