# The acquisition engine: the task manager base, the digitizer, the reader
# and batch item management threads and the reaper of abandoned managers.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tTaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tDigitizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tOwnedThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tReaderThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tBatchItemManagementThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tManagerReaper.cpp
)
