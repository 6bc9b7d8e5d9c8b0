# Tests of the driver area.
#
# qvsrvr_driver_tests builds the driver call layer from its own sources
# against a fake of the driver framework (driver/tFakeFramework.cpp) in place
# of tarvex.mnd, so that the tests decide how tasks, readers, writers and
# attributes behave and see every framework call the wrappers make. The
# capture library is replaced by a recorder of its calls.
block()
  set(QVSRVR_SOURCES)
  include(${CMAKE_SOURCE_DIR}/source/qvsrvr/sources-driver.cmake)
  qv_add_test(qvsrvr_driver_tests
    SOURCES
      ${QVSRVR_SOURCES}
      ${CMAKE_CURRENT_LIST_DIR}/driver/tFakeFramework.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driver/tRecordingCapture.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driver/tScalingStrategyTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driver/nMiniDAQWrapperTableTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driver/nMiniDAQAttributeTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driver/nMiniDAQTransferTest.cpp
      ${CMAKE_CURRENT_LIST_DIR}/driver/nMiniDAQCaptureTest.cpp
    LIBRARIES qvplatform)
  # The fake defines the framework's functions in the test executable.
  target_compile_definitions(qvsrvr_driver_tests PRIVATE TARVEX_BUILDING QVSRVR_STATIC)
  target_include_directories(qvsrvr_driver_tests PRIVATE
    ${CMAKE_SOURCE_DIR}/source/qvsrvr ${CMAKE_SOURCE_DIR}/source/qvsrvr/include ${CMAKE_CURRENT_LIST_DIR}/driver)
endblock()

# The wrappers through the shared library, on the simulated framework, with
# the real capture library beside them. Several threads record at once, so
# the ThreadSanitizer run (label "engine") covers it.
qv_add_test(qvsrvr_driver_framework_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/driver/nMiniDAQFrameworkTest.cpp
  LIBRARIES qvsrvru tarvex qv_header_libraries
  LABELS engine)
target_include_directories(qvsrvr_driver_framework_tests PRIVATE ${CMAKE_SOURCE_DIR}/source/qvsrvr/include)
add_dependencies(qvsrvr_driver_framework_tests QvSpyLog)
