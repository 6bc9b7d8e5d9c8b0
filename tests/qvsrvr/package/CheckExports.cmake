# Checks that a shared library exports exactly its interface: every exported
# symbol starts with one of the allowed prefixes (after demangling; the
# typeinfo and vtable of a class count as the class), and the names the
# library must offer are among them: a C++ name ("ns::f(") as the start of
# an exported one, a C name (qvsrvru_open) exactly, undecorated.
#   cmake -DLIBRARY=<path> -DFORMAT=<elf|pe> "-DPREFIXES=<prefix>;..." "-DREQUIRED=<name>;..."
#         -P CheckExports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/InstallTree.cmake)
qv_exported_names(${LIBRARY} ${FORMAT} "A-Za-z" symbols)

set(foreign)
foreach(symbol IN LISTS symbols)
  string(REGEX REPLACE "^(typeinfo name for|typeinfo for|vtable for) " "" owner "${symbol}")
  qv_starts_with_any("${owner}" "${PREFIXES}" allowed)
  if(NOT allowed)
    list(APPEND foreign "${symbol}")
  endif()
endforeach()
if(foreign)
  string(JOIN "\n  " list ${foreign})
  message(FATAL_ERROR "${LIBRARY} exports names outside its interface (${PREFIXES}):\n  ${list}")
endif()

foreach(required IN LISTS REQUIRED)
  set(found FALSE)
  if(required MATCHES "\\(")
    foreach(symbol IN LISTS symbols)
      string(FIND "${symbol}" "${required}" at)
      if(NOT at EQUAL -1)
        set(found TRUE)
      endif()
    endforeach()
  elseif(required IN_LIST symbols)
    set(found TRUE)
  endif()
  if(NOT found)
    message(FATAL_ERROR "${LIBRARY} does not export ${required}")
  endif()
endforeach()
list(LENGTH symbols count)
message(STATUS "${count} exports of ${LIBRARY}, all in ${PREFIXES}")
