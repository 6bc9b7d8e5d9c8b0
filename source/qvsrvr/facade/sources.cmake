# The facade: the exported tIOManager and tItemHandle, the item base and the
# built-in "Server Polling Rate" item, the activities on items and the
# queue that delivers callbacks outside the library's locks, the version check and the error
# description. The module entry (qvsrvruModule.cpp) belongs to the shared
# library only.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tIOManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tItemHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tItemActivity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tNotificationScope.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tServerRateItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
)
