# Resident memory of Orvandel online on the simulation with a QV 90p project (its device
# and simulation servers summed in) against the bare window of the start-up bench, on a
# private X server (a timing program in Python; it needs Xvfb, openbox and xdotool, see
# scripts/setup). Run by scripts/bench like the other bench programs. The bare window is
# the start-up bench's (bench/startup.cmake, made with Orvandel).
if(TARGET Orvandel)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/bench/bench_online_memory
       CONTENT "#!/bin/sh\nexec \"${Python3_EXECUTABLE}\" \"${CMAKE_CURRENT_LIST_DIR}/online_memory.py\" --bin \"${VASKORA_BIN_DIR}\" --bare \"$<TARGET_FILE:bench_bare_window>\" \"$@\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_target(bench_online_memory ALL)
  add_dependencies(bench_online_memory Orvandel bench_bare_window)
endif()
