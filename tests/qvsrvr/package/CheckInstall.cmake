# Installs the build as a user would (cmake --install), checks what each
# component installs, and builds and runs hosts against the installed tree,
# through the CMake package and through pkg-config.
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DWORK=<folder> -DEXPECTED=<list file>
#         -DCALLS=<file of library|prefixes|exempt lines> -P CheckInstall.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallTree.cmake)
set(stage ${WORK}/stage)
qv_install_and_check(${BUILD} ${WORK} ${stage} ${EXPECTED})

foreach(component runtime development)
  qv_run("installing the ${component} component" ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/${component}
         --component ${component})
endforeach()
qv_check_components(${WORK}/runtime ${WORK}/development)

# The libraries a host links carry their major version.
foreach(library qvsrvru qvplatform)
  qv_run("reading the dynamic section of lib${library}" objdump -p ${stage}/lib/lib${library}.so)
  if(NOT qv_run_output MATCHES "SONAME +lib${library}\\.so\\.19\n")
    message(FATAL_ERROR "lib${library}.so has no SONAME with the major version:\n${qv_run_output}")
  endif()
endforeach()

foreach(link cmake pkg-config)
  qv_build_and_run_consumers(${stage} ${SOURCE} ${WORK} ${link} "")
endforeach()
qv_check_consumer_calls(${CALLS} ${stage}/lib elf ${qv_consumer_build})
file(REMOVE_RECURSE ${WORK})
