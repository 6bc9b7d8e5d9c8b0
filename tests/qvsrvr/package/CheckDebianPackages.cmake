# Makes the Debian packages (cpack -G DEB), checks their control fields and
# contents, unpacks both into a folder and builds and runs hosts against the
# unpacked tree, through the CMake package and through pkg-config.
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DWORK=<folder> -DEXPECTED=<list file>
#         -DCALLS=<file> -P CheckDebianPackages.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallTree.cmake)
file(REMOVE_RECURSE ${WORK})
get_filename_component(cmake_folder ${CMAKE_COMMAND} DIRECTORY)
qv_run("cpack" ${cmake_folder}/cpack -G DEB --config ${BUILD}/CPackConfig.cmake -B ${WORK}/packages)
file(GLOB runtime ${WORK}/packages/qvsrvru_*.deb)
file(GLOB development ${WORK}/packages/qvsrvru-dev_*.deb)
if(NOT runtime OR NOT development)
  file(GLOB made ${WORK}/packages/*.deb)
  message(FATAL_ERROR "cpack made ${made}, not qvsrvru and qvsrvru-dev")
endif()

qv_run("reading the control of the -dev package" dpkg-deb -f ${development} Package Version Depends Section)
if(NOT qv_run_output MATCHES "Package: qvsrvru-dev\nVersion: 19\\.0\\.0\nDepends: qvsrvru \\(= 19\\.0\\.0\\)\nSection: libdevel")
  message(FATAL_ERROR "the -dev package's control:\n${qv_run_output}")
endif()
qv_run("reading the control of the runtime package" dpkg-deb -f ${runtime} Package Version Section)
if(NOT qv_run_output MATCHES "Package: qvsrvru\nVersion: 19\\.0\\.0\nSection: libs")
  message(FATAL_ERROR "the runtime package's control:\n${qv_run_output}")
endif()
qv_run("reading the runtime package's control files" dpkg-deb -I ${runtime})
if(NOT qv_run_output MATCHES "shlibs" OR NOT qv_run_output MATCHES "postinst")
  message(FATAL_ERROR "the runtime package has no shlibs file or no ldconfig after installing:\n${qv_run_output}")
endif()

# Each package holds its component: together exactly the installed tree.
foreach(package runtime development)
  qv_run("unpacking ${package}" dpkg-deb -x ${${package}} ${WORK}/${package})
  qv_run("unpacking ${package} into the root" dpkg-deb -x ${${package}} ${WORK}/root)
endforeach()
qv_check_components(${WORK}/runtime/usr ${WORK}/development/usr)
qv_check_tree(${WORK}/root/usr ${EXPECTED})

foreach(link cmake pkg-config)
  qv_build_and_run_consumers(${WORK}/root/usr ${SOURCE} ${WORK} ${link} "")
endforeach()
qv_check_consumer_calls(${CALLS} ${WORK}/root/usr/lib elf ${qv_consumer_build})
file(REMOVE_RECURSE ${WORK})
