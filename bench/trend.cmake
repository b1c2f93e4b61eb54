# Trend recorder: one sample of 8 + 16 channels against a plain ring store; the trend
# text file of 65535 samples against number conversion plus a raw write or read.
add_executable(bench_trend ${CMAKE_CURRENT_LIST_DIR}/trend_bench.cpp)
target_link_libraries(bench_trend PRIVATE vaskora_online benchmark::benchmark)
set_target_properties(bench_trend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
