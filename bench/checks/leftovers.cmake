# The benches that start emulators and servers leave no process behind: each runs briefly
# in a session of its own (scripts/in-session), also killed in the middle of a run, and
# nothing of its session may be left afterwards.
if(NOT (TARGET bench_modbus AND TARGET bench_transfer AND TARGET bench_onlinecycle AND TARGET bench_familyengines))
  return()
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(_insession ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/in-session --grace 10 --)
set(_short --benchmark_min_time=0.05)
add_test(NAME BenchLeavesNoProcess.ModbusAtItsEnd
  COMMAND ${_insession} $<TARGET_FILE:bench_modbus> "--benchmark_filter=BM_TolvaneReadTcp|BM_RawLibmodbus" ${_short})
add_test(NAME BenchLeavesNoProcess.ModbusKilledInARun
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/scripts/in-session --grace 10 --kill-after 4 --
          $<TARGET_FILE:bench_modbus> --benchmark_filter=BM_TolvaneReadRtu19200 --benchmark_min_time=60)
add_test(NAME BenchLeavesNoProcess.TransferInterleaved
  COMMAND ${_insession} $<TARGET_FILE:bench_transfer> "--benchmark_filter=rtu:0|RawSameRequestsTcp" ${_short}
          --benchmark_repetitions=2 --benchmark_enable_random_interleaving=true)
add_test(NAME BenchLeavesNoProcess.OnlineCycle
  COMMAND ${_insession} $<TARGET_FILE:bench_onlinecycle> ${_short})
add_test(NAME BenchLeavesNoProcess.FamilyEngines
  COMMAND ${_insession} $<TARGET_FILE:bench_familyengines> --benchmark_filter=Npx ${_short})
set_tests_properties(BenchLeavesNoProcess.ModbusAtItsEnd BenchLeavesNoProcess.ModbusKilledInARun
  BenchLeavesNoProcess.TransferInterleaved BenchLeavesNoProcess.OnlineCycle BenchLeavesNoProcess.FamilyEngines
  PROPERTIES TIMEOUT 180 LABELS bench)
