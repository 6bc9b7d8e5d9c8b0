# The driver call layer: the wrappers, the status watcher and the scaling
# strategies (headers), with the API-call capture in capture/.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nMiniDAQ.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tStatusWatcher.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture/tCaptureLibrary.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture/tCaptureRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture/tCaptureText.cpp
)
