# The C interface (qvsrvru/qvsrvru.h): the exported functions, the table of
# the items C hosts added with the adapters of their callbacks, and the plain
# status.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/nCInterface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tCItems.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nCStatus.cpp
)
