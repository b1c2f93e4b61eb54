# A quiet batch run of the real program against the emulator, 100 and 1,000 read lines
# against 10: peak resident memory, time per line and what a line's time goes to (a timing
# program in Python on Qt's offscreen platform). Run by scripts/bench like the other bench
# programs.
if(TARGET Orvandel)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/bench_batch_lines
       CONTENT "#!/bin/sh\nexec \"${Python3_EXECUTABLE}\" \"${CMAKE_CURRENT_LIST_DIR}/batch_lines.py\" --bin \"${VASKORA_BIN_DIR}\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_target(bench_batch_lines ALL)
  add_dependencies(bench_batch_lines Orvandel emulator Hullan2E vaskora_devservers vaskora_devices)
endif()
