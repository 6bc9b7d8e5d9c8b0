# Benchmarks of the driver call layer: the wrappers against the framework
# calls they make, with capture off and on, through the shared library as a
# host loads it.
qv_add_benchmark(qvsrvr_driver_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver/bDriverCalls.cpp ${CMAKE_CURRENT_LIST_DIR}/common/nAllocationCounter.cpp
  LIBRARIES qvsrvru tarvex qvplatform)
add_dependencies(qvsrvr_driver_bench QvSpyLog)
