# Digital channels: the digital item and the digital input and output task managers.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tDigitalItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tDITaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tDOTaskManager.cpp
)
