# The driver call layer: wrappers, capture and scaling strategies.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nMiniDAQ.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCaptureLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCaptureRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCaptureText.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tStatusWatcher.cpp
)
