# qv_install_tool(<target> DESCRIPTION <one line> [SUBCOMMANDS <name>...] [HELP2MAN_INCLUDE <file>]
#                 [HELP_EXAMPLES])
#
# Registers a command-line tool for users:
#  - it installs to bin/ (runtime component), finding the libraries in ../lib;
#  - its man page, share/man/man1/<target>.1.gz, is made from its --help and
#    --version by help2man (Debian: help2man), with a section for each
#    subcommand made from "<target> <subcommand> --help"; DESCRIPTION is the
#    page's one-line NAME, HELP2MAN_INCLUDE a help2man include file with
#    sections of its own (help2man --include);
#  - the tool tests (tests/tools) check that --help prints the usage and exits
#    0, that --version prints "<target> <version>", that a bad argument gives
#    one line naming it and exit 2; with HELP_EXAMPLES the documentation
#    test runs every example its --help shows (the lines after "Examples:"
#    that start with the tool's name), which must then run without anything
#    but the build (no broker, no peer).
# The man pages need the tools to run on the build machine, so a cross build
# makes none.
include(GNUInstallDirs)
find_program(QV_HELP2MAN help2man)
find_program(QV_GZIP gzip)
set(QV_MAN_PAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QvManPage.cmake)

function(qv_install_tool target)
  cmake_parse_arguments(ARG "HELP_EXAMPLES" "DESCRIPTION;HELP2MAN_INCLUDE" "SUBCOMMANDS" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "qv_install_tool(${target}) needs a DESCRIPTION")
  endif()
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  set_property(GLOBAL APPEND PROPERTY QV_TOOLS ${target})
  set_target_properties(${target} PROPERTIES QV_SUBCOMMANDS "${ARG_SUBCOMMANDS}" QV_HELP_EXAMPLES ${ARG_HELP_EXAMPLES})

  if(CMAKE_CROSSCOMPILING)
    return()
  endif()
  if(NOT QV_HELP2MAN OR NOT QV_GZIP)
    message(WARNING "help2man or gzip not found: no man page for ${target} (Debian: help2man)")
    return()
  endif()
  set(page ${PROJECT_BINARY_DIR}/man/${target}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -DTOOL=$<TARGET_FILE:${target}> -DNAME=${target} "-DDESCRIPTION=${ARG_DESCRIPTION}"
            "-DSUBCOMMANDS=${ARG_SUBCOMMANDS}" -DEXTRA_INCLUDE=${ARG_HELP2MAN_INCLUDE} -DHELP2MAN=${QV_HELP2MAN}
            -DGZIP=${QV_GZIP} -DPAGE=${page} -P ${QV_MAN_PAGE_SCRIPT}
    DEPENDS ${target} ${QV_MAN_PAGE_SCRIPT} ${ARG_HELP2MAN_INCLUDE}
    COMMENT "Man page of ${target}"
    VERBATIM)
  add_custom_target(${target}_man_page ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
endfunction()
