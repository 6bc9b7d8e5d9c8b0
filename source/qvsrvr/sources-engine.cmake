# The acquisition engine and the channel kinds.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tTaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tDigitizer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tOwnedThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tReaderThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tBatchItemManagementThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tAnalogItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tAITaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tAOTaskManager.cpp
)
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tCIItemF64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCITaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCOItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCOTaskManager.cpp
)
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tDigitalItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tDITaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tDOTaskManager.cpp
)
