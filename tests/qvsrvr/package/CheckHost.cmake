# Runs the host demo from a folder of its own, beside a configuration file
# that sets the default polling rate, and checks that the host sees it.
#   cmake -DBINARIES="<files>" -DHOST=<name> -DWORK=<folder> [-DEMULATOR=<wine>] -P CheckHost.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(binary IN LISTS BINARIES)
  file(COPY ${binary} DESTINATION ${WORK})
endforeach()
file(WRITE ${WORK}/tarvex.ini "# set by the host check\nDefaultServerPollingRate = 4\nBatchManagementLoopRate=10\n")
execute_process(COMMAND ${EMULATOR} ${WORK}/${HOST} 8 WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
message(STATUS "${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the host failed (${result}): ${errors}")
endif()
foreach(expected "rate: 4 Hz (the configured default)" "callback: new value 8" "rate: 8 Hz" "releaseInstance")
  string(FIND "${output}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "the host's output lacks \"${expected}\"")
  endif()
endforeach()
