add_executable(faultserver ${CMAKE_CURRENT_LIST_DIR}/faultserver.cpp)
target_link_libraries(faultserver PRIVATE vaskora_platform)
set_target_properties(faultserver PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

set(_serverlink_defs
  VASKORA_TEST_FAULTSERVER="${CMAKE_BINARY_DIR}/tests/faultserver"
  VASKORA_TEST_DEVICES_DIR="${CMAKE_SOURCE_DIR}/support/devices")

vaskora_test(test_serverlink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverlink_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serverlink_fixture.cpp
  LIBS vaskora_devmodel)
target_compile_definitions(test_serverlink PRIVATE ${_serverlink_defs})
add_dependencies(test_serverlink faultserver vaskora_devservers)

# Two threads sharing one link; meant to run in the ThreadSanitizer build
# (-DVASKORA_TSAN=ON -DVASKORA_CORE_ONLY=ON), and runs in every other build as well.
vaskora_test(test_serverlink_threads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverlink_threads_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serverlink_fixture.cpp
  LIBS vaskora_devmodel)
target_compile_definitions(test_serverlink_threads PRIVATE ${_serverlink_defs})
add_dependencies(test_serverlink_threads vaskora_devservers)
