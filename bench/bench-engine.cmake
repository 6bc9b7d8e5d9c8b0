# Benchmarks of the acquisition engine: polls of analog input tasks, batched
# additions, item reads through the facade, and the schedule of the polls.
if(NOT TARGET qv_engine_journal)
  add_library(qv_engine_journal STATIC ${PROJECT_SOURCE_DIR}/tests/qvsrvr/engine/nEngineJournal.cpp)
  qv_target_defaults(qv_engine_journal)
  target_include_directories(qv_engine_journal PUBLIC ${PROJECT_SOURCE_DIR}/tests/qvsrvr/engine)
  target_link_libraries(qv_engine_journal PUBLIC tarvex)
endif()
qv_add_benchmark(qvsrvr_engine_bench
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine/bAnalogInputPoll.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/bAddItems.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/bBatch.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/bCatalogue.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/bReadItem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/bPollSchedule.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/tBenchEngine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/common/nAllocationCounter.cpp
  LIBRARIES qvsrvru_core qv_engine_journal qv_header_libraries)
