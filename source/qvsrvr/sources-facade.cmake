# The facade, items, the registry, the catalogue and the configuration file.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tIOManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tItemHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tServerRateItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tIOManagerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tIOManagerImplCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nProcessSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tStringItemAdder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/version.cpp
)
# The configuration file reader.
list(APPEND QVSRVR_SOURCES ${CMAKE_CURRENT_LIST_DIR}/nConfigurationFile.cpp)
