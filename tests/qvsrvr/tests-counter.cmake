# Tests of the counter channels: counter input and counter output items
# through the facade, against the simulated driver under a manual clock.
# Labelled "engine" for the ThreadSanitizer run.
qv_add_test(qvsrvr_counter_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/counter/tCounterFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/counter/tCounterInputTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/counter/tCounterOutputTest.cpp
  LIBRARIES qv_engine_test_support
  LABELS engine)
target_include_directories(qvsrvr_counter_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/counter)
