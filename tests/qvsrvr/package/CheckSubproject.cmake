# Builds a host project that includes this tree with add_subdirectory, checks
# that the tree added none of its tests to it, and runs the host.
#   cmake -DSOURCE=<source folder> -DWORK=<scratch folder> [-DJOBS=<n>] -P CheckSubproject.cmake
if(NOT JOBS)
  set(JOBS 2)
endif()
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/qvsrvr/package/parent -B ${WORK} -G Ninja
                        -DCMAKE_BUILD_TYPE=Release -DQV_TREE=${SOURCE}
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "configuring the parent project failed")
endif()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${WORK} -N OUTPUT_VARIABLE listed)
if(NOT listed MATCHES "Total Tests: 0")
  message(FATAL_ERROR "the tree added tests to the parent project:\n${listed}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK} -j ${JOBS} RESULT_VARIABLE failed OUTPUT_VARIABLE built
                ERROR_VARIABLE built)
if(failed)
  message(FATAL_ERROR "building the parent project failed:\n${built}")
endif()
# Its project link listens on a port the system chooses.
file(WRITE ${WORK}/settings/qvrpc.ini "EphemeralPorts = 1\n")
set(ENV{QVSRVRU_SETTINGS_DIR} ${WORK}/settings)
execute_process(COMMAND ${WORK}/qvsrvru/bin/parent_host OUTPUT_VARIABLE output ERROR_VARIABLE errors
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the parent's host failed: ${output}${errors}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "${output}")
