# Tests of the digital channels: the digital items and the digital input and
# output task managers, through the facade against the simulated driver under
# a manual clock. Labelled "engine" for the ThreadSanitizer run.
qv_add_test(qvsrvr_digital_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/digital/tDigitalFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital/tDigitalItemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital/tDITaskManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/digital/tDOTaskManagerTest.cpp
  LIBRARIES qv_engine_test_support
  LABELS engine)
