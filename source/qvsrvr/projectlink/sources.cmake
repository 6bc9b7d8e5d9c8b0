# The project link: the project URL listener on the RPC server and its sockets.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tProjectURLSocketListener.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tProjectURLSocket.cpp
)
