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

# The exported headers, and the platform and framework headers the driver
# call wrappers' declarations refer to.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/source/qvsrvr/include/ ${CMAKE_SOURCE_DIR}/source/platform/status/include/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} FILES_MATCHING PATTERN "*.h")
foreach(component status services strings tarvex)
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/source/platform/${component}/
          DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/platform/${component}
          FILES_MATCHING PATTERN "*.h" PATTERN "include" EXCLUDE PATTERN "posix" EXCLUDE PATTERN "windows" EXCLUDE)
endforeach()

install(EXPORT qvsrvruTargets NAMESPACE qvsrvru:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/qvsrvruConfig.cmake.in
  ${CMAKE_BINARY_DIR}/qvsrvruConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qvsrvruConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qvsrvruConfig.cmake ${CMAKE_BINARY_DIR}/qvsrvruConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
