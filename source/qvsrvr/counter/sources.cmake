# Counter channels: the counter input and counter output items and task managers.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tCIItemF64.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCITaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCOItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCOTaskManager.cpp
)
