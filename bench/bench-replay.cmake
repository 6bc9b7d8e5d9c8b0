# Benchmark of the framework's replay: the calls of one session replayed from
# its capture log against the same calls recorded, through the shared library
# as a host loads it.
qv_add_benchmark(qvsrvr_replay_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/replay/bReplaySession.cpp
  LIBRARIES qvsrvru tarvex qvplatform)
add_dependencies(qvsrvr_replay_bench QvSpyLog)
