# Tests of the configuration file reader.
qv_add_test(qvsrvr_config_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/config/nConfigurationFileTest.cpp
  LIBRARIES qvsrvru_core)
