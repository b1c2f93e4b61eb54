# Command-line open of a project against the same open inside a running program, on a
# private X server: "cmake --build build --target bench_cmdline_open" (a timing program
# in Python; it needs Xvfb, openbox, xdotool and ImageMagick, see scripts/setup).
if(TARGET Orvandel)
  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  add_custom_target(bench_cmdline_open
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/cmdline_open.py --bin ${VASKORA_BIN_DIR}
    DEPENDS Orvandel USES_TERMINAL)
endif()
