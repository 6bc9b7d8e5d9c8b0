# Makes a tool's man page with help2man: the page of its --help, with a
# section for each subcommand's --help, compressed as Debian keeps them.
#   cmake -DTOOL=<executable> -DNAME=<tool> -DDESCRIPTION=<line> "-DSUBCOMMANDS=<a;b>"
#         [-DEXTRA_INCLUDE=<help2man include file>] -DHELP2MAN=<help2man> -DGZIP=<gzip> -DPAGE=<out.1>
#         -P QvManPage.cmake
cmake_minimum_required(VERSION 3.25)
set(include_file ${PAGE}.include)
set(text "")
if(SUBCOMMANDS)
  string(APPEND text "[SUBCOMMANDS]\n")
  foreach(subcommand IN LISTS SUBCOMMANDS)
    execute_process(COMMAND ${TOOL} ${subcommand} --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "${NAME} ${subcommand} --help failed")
    endif()
    # roff: backslashes escaped, no line may start with a control character.
    string(REPLACE "\\" "\\e" help "${help}")
    string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
    string(APPEND text ".SS ${subcommand}\n.nf\n${help}.fi\n")
  endforeach()
endif()
set(includes)
if(SUBCOMMANDS)
  file(WRITE ${include_file} "${text}")
  set(includes --include=${include_file})
endif()
if(EXTRA_INCLUDE)
  list(APPEND includes --include=${EXTRA_INCLUDE})
endif()
execute_process(COMMAND ${HELP2MAN} --no-info "--name=${DESCRIPTION}" ${includes} --output=${PAGE} ${TOOL}
                RESULT_VARIABLE failed)
file(REMOVE ${include_file})
if(failed)
  message(FATAL_ERROR "help2man could not make the page of ${NAME}")
endif()
execute_process(COMMAND ${GZIP} -9nf ${PAGE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
