# Analog channels: the analog item and the analog input and output task managers.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tAnalogItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tAITaskManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tAOTaskManager.cpp
)
