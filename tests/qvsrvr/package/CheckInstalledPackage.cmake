# Installs the build into a staging folder, builds a host against the
# installed package (find_package(qvsrvru)) and runs it.
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -P CheckInstalledPackage.cmake
set(stage ${BUILD}/package-check/stage)
set(consumer ${BUILD}/package-check/consumer)
file(REMOVE_RECURSE ${BUILD}/package-check)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${stage} RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/tests/qvsrvr/package/consumer -B ${consumer} -G Ninja
                        -DCMAKE_PREFIX_PATH=${stage} -DQV_HOST_SOURCE=${SOURCE}/tools/hostdemo/hostdemo.cpp
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${consumer} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "building the consumer failed")
endif()
execute_process(COMMAND ${consumer}/consumer 2 OUTPUT_VARIABLE output RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the consumer failed: ${output}")
endif()
message(STATUS "${output}")
