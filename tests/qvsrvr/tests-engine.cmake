# Tests of the engine area: the task manager base, the digitizer, the reader
# and batch threads and the analog channels, against the simulated driver
# under a manual clock. Labelled "engine" for the ThreadSanitizer run.
# The tests' (and the benchmarks') view of the framework's journal and faults.
if(NOT TARGET qv_engine_journal)
  add_library(qv_engine_journal STATIC ${CMAKE_CURRENT_LIST_DIR}/engine/nEngineJournal.cpp)
  qv_target_defaults(qv_engine_journal)
  target_include_directories(qv_engine_journal PUBLIC ${CMAKE_CURRENT_LIST_DIR}/engine)
  target_link_libraries(qv_engine_journal PUBLIC tarvex)
endif()
add_library(qv_engine_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/engine/tEngineFixture.cpp)
qv_target_defaults(qv_engine_test_support)
target_link_libraries(qv_engine_test_support PUBLIC qvsrvru_core qv_test_support qv_engine_journal)

qv_add_test(qvsrvr_engine_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/engine/tAnalogInputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/tAnalogOutputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/tTaskManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/tDigitizerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/engine/tEngineShutdownTest.cpp
  LIBRARIES qv_engine_test_support
  LABELS engine)
