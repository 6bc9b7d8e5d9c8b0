# Runs qvmonitor for a few seconds on the default store and checks that it
# exits 0 after printing at least one value line ("HH:MM:SS.mmm  NAME  VALUE").
execute_process(COMMAND ${MONITOR} --seconds 3 --rate 10
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 40)
message("${output}")
if(NOT result EQUAL 0)
  message(FATAL_ERROR "qvmonitor exited with ${result}: ${errors}")
endif()
if(NOT output MATCHES "\n[0-9][0-9]:[0-9][0-9]:[0-9][0-9]\\.[0-9][0-9][0-9]  [^ ]+ +-?[0-9]+\\.[0-9]+")
  message(FATAL_ERROR "qvmonitor printed no value line")
endif()
