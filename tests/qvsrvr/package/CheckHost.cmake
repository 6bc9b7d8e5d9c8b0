# Runs the host demo from a folder of its own, beside a configuration file
# that sets the default polling rate, and checks that the host sees it.
#   cmake -DBINARIES="<file>|<file>|..." -DHOST=<name> -DWORK=<folder> [-DEMULATOR=<wine>] -P CheckHost.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" BINARIES "${BINARIES}")
foreach(binary IN LISTS BINARIES)
  # A library is loaded by its SONAME (libqvsrvru.so.19).
  get_filename_component(name ${binary} NAME)
  string(REGEX REPLACE "^(.*\\.so\\.[0-9]+)\\.[0-9]+\\.[0-9]+$" "\\1" name "${name}")
  file(COPY_FILE ${binary} ${WORK}/${name})
endforeach()
file(WRITE ${WORK}/tarvex.ini "# set by the host check\nDefaultServerPollingRate = 4\nBatchManagementLoopRate=10\n")
# The project link listens on a port the system chooses (qvrpc.ini of the
# settings folder), not on one another process may hold.
file(WRITE ${WORK}/settings/qvrpc.ini "EphemeralPorts = 1\n")
set(ENV{QVSRVRU_SETTINGS_DIR} ${WORK}/settings)
execute_process(COMMAND ${EMULATOR} ${WORK}/${HOST} 8 WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE result)
file(REMOVE_RECURSE ${WORK})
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
