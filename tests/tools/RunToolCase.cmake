# Runs a tool once, as a user would, in a folder of its own, and checks its
# exit status and output.
#   cmake "-DCOMMAND=<tool>|<argument>|..." -DEXIT=<status>
#         [-DSTDOUT=<regex>] [-DSTDERR=<regex>] [-DSTDERR_LINES=<count>]
#         [-DSTORE=<store text>] [-DSETTINGS=<tarvex.json text>] [-DEMULATOR=<runner>]
#         -DWORK=<folder> -P RunToolCase.cmake
# The settings folder (QVSRVRU_SETTINGS_DIR) is the case's settings/, whose
# qvrpc.ini lets the project link listen on a port the system chooses, and
# SETTINGS, when given, is its tarvex.json. STORE is written to store.json
# and "@STORE@" in the command names it. The folder is removed afterwards.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" COMMAND "${COMMAND}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/settings/qvrpc.ini "EphemeralPorts = 1\n")
set(ENV{QVSRVRU_SETTINGS_DIR} ${WORK}/settings)
if(DEFINED SETTINGS)
  file(WRITE ${WORK}/settings/tarvex.json "${SETTINGS}")
endif()
if(DEFINED STORE)
  file(WRITE ${WORK}/store.json "${STORE}")
  string(REPLACE "\@STORE\@" "${WORK}/store.json" COMMAND "${COMMAND}")
endif()
execute_process(COMMAND ${EMULATOR} ${COMMAND} WORKING_DIRECTORY ${WORK}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
file(REMOVE_RECURSE ${WORK})

string(REPLACE ";" " " shown "${COMMAND}")
set(report "${shown}\n-- exit: ${result}\n-- standard output:\n${output}\n-- standard error:\n${errors}")
if(NOT "${result}" STREQUAL "${EXIT}")
  message(FATAL_ERROR "exit status ${result}, not ${EXIT}\n${report}")
endif()
if(DEFINED STDOUT AND NOT output MATCHES "${STDOUT}")
  message(FATAL_ERROR "standard output does not match ${STDOUT}\n${report}")
endif()
if(DEFINED STDERR AND NOT errors MATCHES "${STDERR}")
  message(FATAL_ERROR "standard error does not match ${STDERR}\n${report}")
endif()
if(DEFINED STDERR_LINES)
  string(REGEX MATCHALL "\n" ends "${errors}")
  list(LENGTH ends lines)
  if(NOT lines EQUAL STDERR_LINES)
    message(FATAL_ERROR "${lines} lines on standard error, not ${STDERR_LINES}\n${report}")
  endif()
endif()
message(STATUS "${report}")
