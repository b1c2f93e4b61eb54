# Helpers shared by every CMakeLists of the tree.

include(GoogleTest)
find_package(GTest REQUIRED)

# Adds the subfolders of the current folder that carry a CMakeLists.txt, in the given order.
macro(vaskora_add_subdirs)
  foreach(_dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_dir}/CMakeLists.txt)
      add_subdirectory(${_dir})
    endif()
  endforeach()
endmacro()

# vaskora_core_library(name SOURCES ... LIBS ...): a Qt-free static library.
function(vaskora_core_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  # Only src/: nothing in the program's libraries includes the outside components.
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_LIBS} Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
endfunction()

# vaskora_test(name SOURCES ... LIBS ... [GUI] [LABELS ...]): one GoogleTest binary in
# build/tests, its tests carrying the labels.
# Every test process gets its own configuration folder (VASKORA_CONFIG_DIR), the
# program folder build/bin, and the offscreen Qt platform (see tests/common/test_main.cpp).
function(vaskora_test name)
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(A_GUI AND VASKORA_CORE_ONLY)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/support)
  # The build's folders come from vaskora_testpaths (common/testpaths.h), not from the
  # compile line, so the objects do not depend on where the tree is checked out. The entry
  # point comes from vaskora_testmain(_gui) (tests/CMakeLists.txt), built once for all.
  if(A_GUI)
    set(_main vaskora_testmain_gui)
  else()
    set(_main vaskora_testmain)
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} ${_main} vaskora_testpaths vaskora_platform GTest::gtest GTest::gmock)
  # Lean test code: the tests' own sources unoptimised and with line tables only. The code
  # under test comes from the libraries, built as the program is. The test sources, full of
  # expanded assertion macros, compile in half the time or less this way (they were about 20
  # of the 38 minutes of a 2-core build from an empty cache) and still give file and line in
  # a backtrace. A Debug build keeps its full debug information.
  target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0 -g1>)
  if(A_GUI)
    target_compile_definitions(${name} PRIVATE VASKORA_TEST_GUI=1)
    target_link_libraries(${name} PRIVATE Qt6::Widgets)
  else()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  set(_labels)
  if(A_LABELS)
    set(_labels LABELS "${A_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120 ${_labels})
endfunction()

# vaskora_program_module(name SOURCES ... LIBS ...): a module of the program folder
# ("lib<name>.so") that the program loads by name on first need (ui/programmodule.h), so
# that its start does not map the libraries behind it. It links the named libraries only
# (the program's own would have their globals copied into it), exports only what it marks,
# and stays loaded once loaded (its objects run its code).
function(vaskora_program_module name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "lib" LIBRARY_OUTPUT_DIRECTORY ${VASKORA_BIN_DIR}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON AUTOMOC OFF)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  target_link_options(${name} PRIVATE -Wl,-z,nodelete -Wl,--no-undefined)
endfunction()

# vaskora_subsystem(name): the targets of one folder under src/. Each piece of work
# adds its files through a fragment "<topic>.cmake" in the folder, which appends to
#   CORE_SOURCES / CORE_LIBS   -> static library vaskora_<name> (never Qt)
#   GUI_SOURCES  / GUI_LIBS    -> static library vaskora_<name>_gui (Qt Widgets)
# and may define further targets (programs, shared libraries) of its own.
macro(vaskora_subsystem name)
  set(CORE_SOURCES)
  set(CORE_LIBS)
  set(GUI_SOURCES)
  set(GUI_LIBS)
  file(GLOB _fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _fragments)
  foreach(_fragment ${_fragments})
    include(${_fragment})
  endforeach()
  if(CORE_SOURCES)
    vaskora_core_library(vaskora_${name} SOURCES ${CORE_SOURCES} LIBS vaskora_platform ${CORE_LIBS})
  endif()
  if(GUI_SOURCES AND NOT VASKORA_CORE_ONLY)
    add_library(vaskora_${name}_gui STATIC ${GUI_SOURCES})
    target_include_directories(vaskora_${name}_gui PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(vaskora_${name}_gui PUBLIC Qt6::Widgets vaskora_platform ${GUI_LIBS})
    if(TARGET vaskora_${name})
      target_link_libraries(vaskora_${name}_gui PUBLIC vaskora_${name})
    endif()
  endif()
endmacro()

# Test folders: every "<topic>.cmake" fragment in the folder declares its tests.
macro(vaskora_test_folder)
  file(GLOB _fragments CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cmake)
  list(SORT _fragments)
  foreach(_fragment ${_fragments})
    include(${_fragment})
  endforeach()
endmacro()

# vaskora_relative_run_paths(): the run path of every program and shared library of the
# tree, relative to the file itself ($ORIGIN), never the absolute build folder: a program
# folder copied or moved elsewhere loads its own libraries (kavorm.so, libVyTrend.so, ...)
# and nothing from the folder it was built in, whose path another user may be able to
# create once it is gone. A file of the program folder looks beside itself; a test or
# benchmark one folder below the build folder looks in the program folder from there.
# Targets that set BUILD_RPATH themselves keep it (the servers copied into the program
# folder). Called once, after every target is defined.
function(vaskora_relative_run_paths)
  set(_dirs ${CMAKE_SOURCE_DIR})
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_sub DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t ${_targets})
      get_target_property(_type ${_t} TYPE)
      if(_type STREQUAL "EXECUTABLE")
        get_target_property(_out ${_t} RUNTIME_OUTPUT_DIRECTORY)
      elseif(_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY")
        get_target_property(_out ${_t} LIBRARY_OUTPUT_DIRECTORY)
      else()
        continue()
      endif()
      get_target_property(_own ${_t} BUILD_RPATH)
      if(_own)
        continue()
      endif()
      if(NOT _out)
        get_target_property(_out ${_t} BINARY_DIR)
      endif()
      cmake_path(RELATIVE_PATH VASKORA_BIN_DIR BASE_DIRECTORY "${_out}" OUTPUT_VARIABLE _rel)
      string(REGEX REPLACE "/$" "" _rel "${_rel}")
      if(_rel STREQUAL "" OR _rel STREQUAL ".")
        set(_path "$ORIGIN")
      else()
        set(_path "$ORIGIN/${_rel}")
      endif()
      set_target_properties(${_t} PROPERTIES BUILD_RPATH "${_path}")
    endforeach()
  endwhile()
endfunction()
