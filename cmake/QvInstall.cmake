# Installation: the modules, the exported headers and a CMake package
# (find_package(qvsrvru) gives the imported target qvsrvru::qvsrvru).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  set(QV_INSTALL_MODULE_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(QV_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR})
endif()

install(TARGETS qvsrvru EXPORT qvsrvruTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# The modules qvsrvru needs at run time, installed beside it.
install(TARGETS qvplatform tarvex
  RUNTIME DESTINATION ${QV_INSTALL_MODULE_DIR}
  LIBRARY DESTINATION ${QV_INSTALL_MODULE_DIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(TARGET QvSpyLog)
  install(TARGETS QvSpyLog RUNTIME DESTINATION ${QV_INSTALL_MODULE_DIR} LIBRARY DESTINATION ${QV_INSTALL_MODULE_DIR})
endif()

# The exported headers (include/qvsrvru), the framework's interface that the
# driver call wrappers' declarations refer to (include/qvsrvru/tarvex), and
# the platform headers those include.
install(DIRECTORY ${QV_SOURCE_ROOT}/qvsrvr/include/ ${QV_SOURCE_ROOT}/platform/status/include/
                  ${QV_SOURCE_ROOT}/platform/tarvex/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
foreach(component status services strings)
  install(DIRECTORY ${QV_SOURCE_ROOT}/platform/${component}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/platform/${component}
          FILES_MATCHING PATTERN "*.h" PATTERN "include" EXCLUDE PATTERN "posix" EXCLUDE PATTERN "windows" EXCLUDE)
endforeach()

install(EXPORT qvsrvruTargets NAMESPACE qvsrvru:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qvsrvruConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qvsrvruConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvsrvruConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvsrvruConfig.cmake ${PROJECT_BINARY_DIR}/qvsrvruConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
