# Installation, in two components:
#   runtime      the shared libraries with their SONAME links, the modules
#                they load (tarvex.mnd, the capture library), the tools and
#                their man pages
#   development  the public headers under include/qvsrvru, the linker names
#                (libqvsrvru.so, import libraries), the CMake package
#                (find_package(qvsrvru): qvsrvru::qvsrvru, qvsrvru::testing)
#                and the pkg-config files (qvsrvru.pc, qvsrvru-testing.pc)
# The Debian packages of QvPackaging.cmake are made of these components.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

if(WIN32)
  # A DLL is found beside the program that loads it.
  set(QV_INSTALL_MODULE_DIR ${CMAKE_INSTALL_BINDIR})
else()
  set(QV_INSTALL_MODULE_DIR ${CMAKE_INSTALL_LIBDIR})
endif()

# Libraries a host links carry the major version in their SONAME
# (libqvsrvru.so.19); the modules that are loaded by file name keep theirs.
set_target_properties(qvsrvru qvplatform PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The simulated driver's test control (qvsrvru/tarvex/nTarvexTesting.h): for
# hosts that test themselves against the simulation. It lives in tarvex.mnd;
# this target links it, and only the development component installs it.
add_library(qvsrvru_testing INTERFACE)
target_link_libraries(qvsrvru_testing INTERFACE qvsrvru tarvex)
set_target_properties(qvsrvru_testing PROPERTIES EXPORT_NAME testing)
set_target_properties(qvplatform PROPERTIES EXPORT_NAME qvplatform)
# The package's names for a project that includes this tree instead.
add_library(qvsrvru::qvsrvru ALIAS qvsrvru)
add_library(qvsrvru::testing ALIAS qvsrvru_testing)

install(TARGETS qvsrvru qvplatform qvsrvru_testing EXPORT qvsrvruTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(TARGETS tarvex EXPORT qvsrvruTargets
  RUNTIME DESTINATION ${QV_INSTALL_MODULE_DIR} COMPONENT runtime
  LIBRARY DESTINATION ${QV_INSTALL_MODULE_DIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
if(WIN32)
  # The module definition file, from which hosts of other compilers make
  # their import library.
  install(FILES $<TARGET_FILE_DIR:qvsrvru>/qvsrvru.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
else()
  # The linker name of tarvex.mnd, for "-ltarvex" (qvsrvru-testing.pc), as
  # libqvsrvru.so is that of the library; on Windows its import library has it.
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/linker-names)
  file(CREATE_LINK tarvex.mnd ${PROJECT_BINARY_DIR}/linker-names/libtarvex.so SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/linker-names/libtarvex.so DESTINATION ${CMAKE_INSTALL_LIBDIR}
          COMPONENT development)
endif()
# Nothing links the capture library: qvsrvru loads it from its own folder.
install(TARGETS QvSpyLog
  RUNTIME DESTINATION ${QV_INSTALL_MODULE_DIR} COMPONENT runtime
  LIBRARY DESTINATION ${QV_INSTALL_MODULE_DIR} COMPONENT runtime)

# ---- public headers ---------------------------------------------------------
#
# QV_PUBLIC_HEADERS (cmake/QvPublicHeaders.cmake) are installed below
# include/qvsrvru; the platform headers keep their place below source/ in the
# tree, so their installed copies include each other as "qvsrvru/platform/...".
set(QV_INSTALL_HEADER_STAGE ${PROJECT_BINARY_DIR}/install-include)
file(REMOVE_RECURSE ${QV_INSTALL_HEADER_STAGE})
foreach(header IN LISTS QV_PUBLIC_HEADERS)
  set(source ${QV_SOURCE_ROOT}/${header})
  if(header MATCHES "/include/(qvsrvru/.*)$")
    set(installed ${CMAKE_MATCH_1})
  else()
    set(installed qvsrvru/${header})
  endif()
  file(READ ${source} text)
  string(REPLACE "#include \"platform/" "#include \"qvsrvru/platform/" text "${text}")
  file(WRITE ${QV_INSTALL_HEADER_STAGE}/${installed} "${text}")
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()
install(DIRECTORY ${QV_INSTALL_HEADER_STAGE}/ ${QV_GENERATED_INCLUDE}/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)

# ---- CMake package and pkg-config -------------------------------------------

install(EXPORT qvsrvruTargets NAMESPACE qvsrvru:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru
        COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qvsrvruConfig.cmake.in
  ${PROJECT_BINARY_DIR}/qvsrvruConfig.cmake INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvsrvruConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/qvsrvruConfig.cmake ${PROJECT_BINARY_DIR}/qvsrvruConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/qvsrvru COMPONENT development)

# The .pc files find the prefix from their own place, so that an installed
# tree works wherever it was unpacked.
file(RELATIVE_PATH QV_PC_PREFIX_FROM_PCDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" QV_PC_PREFIX_FROM_PCDIR "${QV_PC_PREFIX_FROM_PCDIR}")

foreach(pc qvsrvru qvsrvru-testing)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${pc}.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc.in @ONLY)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc INPUT ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc.in)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endforeach()

include(QvPackaging)
