# Runs spylogview with each set of arguments below and checks its exit code
# and what it prints: "args|exit code|stdout pattern|stderr pattern", the
# arguments separated by ",".
set(cases
  "--version|0|^spylogview ${VERSION}\n$|^$"
  "--help|0|Usage: spylogview|^$"
  "--task,zz|2|^$|^spylogview: [^\n]*--task[^\n]*\n$"
  "--run,two|2|^$|^spylogview: [^\n]*--run[^\n]*\n$"
  "--error-width,-3|2|^$|^spylogview: [^\n]*--error-width[^\n]*\n$"
  "--colour|2|^$|^spylogview: [^\n]*--colour[^\n]*\n$"
  "--run,1,${LOG}|0|TarvexClearTask|^spylogview: 1 lines were not call records\n$"
  "--run,3,${LOG}|0|^time [^\n]*\n$|the log holds 2 runs")
file(WRITE ${LOG}
  "{\"function\":\"before\"}\n"
  "{\"run\":{\"process\":\"demo\",\"pid\":1,\"started\":\"2026-12-24T15:04:05.123456Z\",\"version\":\"${VERSION}\"}}\n"
  "{\"function\":\"TarvexClearTask\",\"retval\":0}\n{\"function\":\"f\",\"retval\":-2e91}\n"
  "{\"run\":{\"process\":\"demo\",\"pid\":2,\"started\":\"2026-12-24T15:04:06.000000Z\",\"version\":\"${VERSION}\"}}\n")
set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 arguments)
  list(GET fields 1 expected)
  list(GET fields 2 outPattern)
  list(GET fields 3 errPattern)
  string(REPLACE "," ";" arguments "${arguments}")
  execute_process(COMMAND ${TOOL} ${arguments} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err
                  TIMEOUT 30)
  if(NOT result STREQUAL expected OR NOT out MATCHES "${outPattern}" OR NOT err MATCHES "${errPattern}")
    string(APPEND failures "spylogview ${arguments}: exit ${result} (${expected}), stdout [${out}], stderr [${err}]\n")
  endif()
endforeach()
file(REMOVE ${LOG})
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
