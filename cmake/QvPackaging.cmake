# Debian packages of the installation's components (cpack -G DEB in the
# build folder):
#   qvsrvru      the runtime component: libraries, modules, tools, man pages
#   qvsrvru-dev  the development component: headers, linker names, CMake
#                package, pkg-config files; depends on qvsrvru of its version
if(WIN32)
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvsrvru)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Input/output server core for a data-acquisition driver")
set(CPACK_PACKAGE_CONTACT "qvsrvru developers <qvsrvru@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime development)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME qvsrvru)
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
    "Input/output server core for a data-acquisition driver, with its simulated driver and the qvio tool")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6")
# The shlibs file, and the ldconfig trigger that comes with it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME qvsrvru-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Headers, CMake package and pkg-config files for hosts of the input/output server core, and the test control of its simulated driver")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "qvsrvru (= ${PROJECT_VERSION})")

include(CPack)
