# The registry behind the facade: items by name, devices, the channel
# catalogues and projects, the configuration file and the process settings.
list(APPEND QVSRVR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tIOManagerImpl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tIOManagerImplCatalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tStringItemAdder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nConfigurationFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/nProcessSettings.cpp
)
