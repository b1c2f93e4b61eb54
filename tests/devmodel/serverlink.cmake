add_executable(faultserver ${CMAKE_CURRENT_LIST_DIR}/faultserver.cpp ${CMAKE_SOURCE_DIR}/src/devmodel/serverlink.cpp)
target_link_libraries(faultserver PRIVATE vaskora_platform)
target_include_directories(faultserver PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(faultserver PROPERTIES AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

vaskora_test(test_serverlink
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverlink_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serverlink_fixture.cpp
  LIBS vaskora_devmodel)
add_dependencies(test_serverlink faultserver vaskora_devservers)

# Two threads sharing one link; meant to run in the ThreadSanitizer build
# (-DVASKORA_TSAN=ON -DVASKORA_CORE_ONLY=ON), and runs in every other build as well.
vaskora_test(test_serverlink_threads
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/serverlink_threads_test.cpp ${CMAKE_CURRENT_LIST_DIR}/serverlink_fixture.cpp
  LIBS vaskora_devmodel)
add_dependencies(test_serverlink_threads vaskora_devservers)
