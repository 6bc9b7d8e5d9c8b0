# Tests of the project link: the listener and its sockets on the RPC server,
# end to end over loopback TCP through the facade, the teardown while peers
# send, and the peer tool's command. Every server run is on an ephemeral
# port. Threaded, so labelled "engine" for the ThreadSanitizer run.
qv_add_test(qvsrvr_projectlink_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/projectlink/tProjectLinkFixture.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectlink/tProjectLinkTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectlink/tProjectLinkTeardownTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/projectlink/tPeerCommandTest.cpp
  LIBRARIES qvsrvru_core qvpeer_command
  LABELS engine)
target_include_directories(qvsrvr_projectlink_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
