# Command-line open of a project against a bare Qt window started with the file plus the
# same open inside a running program, on a private X server (a timing program in Python; it needs Xvfb, openbox, xdotool and
# ImageMagick, see scripts/setup). Run by scripts/bench like the other bench programs;
# alone: <build>/bench/bench_cmdline_open [--benchmark_repetitions=N].
if(TARGET Orvandel)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/bench_cmdline_open
       CONTENT "#!/bin/sh\nexec \"${Python3_EXECUTABLE}\" \"${CMAKE_CURRENT_LIST_DIR}/cmdline_open.py\" --bin \"${VASKORA_BIN_DIR}\" --bare \"$<TARGET_FILE:bench_bare_window>\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_target(bench_cmdline_open ALL)
  add_dependencies(bench_cmdline_open Orvandel bench_bare_window)
endif()
