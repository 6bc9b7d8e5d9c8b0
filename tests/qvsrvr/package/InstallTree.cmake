# Checks of an installed tree, shared by the install, Debian package and
# Windows checks: its files, and hosts outside the tree built and run
# against it (consumer/).

# Fails with the report unless the command succeeded.
function(qv_run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(failed)
    message(FATAL_ERROR "${what} failed (${failed}):\n${output}\n${errors}")
  endif()
  set(qv_run_output "${output}" PARENT_SCOPE)
endfunction()

# The files below prefix, relative to it, sorted.
function(qv_tree_files prefix result)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(SORT files)
  set(${result} "${files}" PARENT_SCOPE)
endfunction()

# The tree holds exactly the expected files (a list file, one a line).
function(qv_check_tree prefix expected_file)
  file(STRINGS ${expected_file} expected)
  list(SORT expected)
  qv_tree_files(${prefix} found)
  set(missing ${expected})
  list(REMOVE_ITEM missing ${found})
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  if(missing OR extra)
    string(JOIN "\n  " missing_text ${missing})
    string(JOIN "\n  " extra_text ${extra})
    message(FATAL_ERROR "${prefix} is not what is installed:\nmissing:\n  ${missing_text}\nnot expected:\n  ${extra_text}")
  endif()
endfunction()

# The lines of objdump's text from a heading to the next empty line.
function(qv_objdump_section text heading result)
  string(FIND "${text}" "${heading}" start)
  set(section "")
  if(NOT start EQUAL -1)
    string(SUBSTRING "${text}" ${start} -1 section)
    string(FIND "${section}" "\n\n" end)
    string(SUBSTRING "${section}" 0 ${end} section)
  endif()
  set(${result} "${section}" PARENT_SCOPE)
endfunction()

function(qv_demangle mangled result)
  string(JOIN "\n" text ${mangled})
  string(RANDOM LENGTH 8 suffix)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/demangle-${suffix}.txt)
  file(WRITE ${file} "${text}\n")
  execute_process(COMMAND c++filt INPUT_FILE ${file} OUTPUT_VARIABLE demangled)
  file(REMOVE ${file})
  string(REPLACE "\n" ";" names "${demangled}")
  list(REMOVE_ITEM names "")
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# Installs the build into stage (in an empty work folder) and checks the tree.
function(qv_install_and_check build work stage expected_file)
  file(REMOVE_RECURSE ${work})
  qv_run("installing" ${CMAKE_COMMAND} --install ${build} --prefix ${stage})
  qv_check_tree(${stage} ${expected_file})
endfunction()

# The demangled names a binary takes from the named shared library.
function(qv_imported_names binary library_file_name format result)
  if(format STREQUAL "elf")
    # ELF does not say which library defines an undefined name; the caller
    # compares with that library's exports.
    qv_run("reading the imports of ${binary}" nm -D --undefined-only ${binary})
    string(REGEX MATCHALL "U [^\n]+" entries "${qv_run_output}")
    list(TRANSFORM entries REPLACE "^U " "")
    list(TRANSFORM entries REPLACE "@.*$" "")
  else()
    qv_run("reading the imports of ${binary}" i686-w64-mingw32-objdump -p ${binary})
    qv_objdump_section("${qv_run_output}" "DLL Name: ${library_file_name}" table)
    string(REGEX MATCHALL "\n\t[0-9a-f]+[ \t]+[0-9]+[ \t]+[^\n]+" entries "${table}")
    list(TRANSFORM entries REPLACE "^\n\t[0-9a-f]+[ \t]+[0-9]+[ \t]+" "")
  endif()
  qv_demangle("${entries}" names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# The demangled names a shared library exports; on ELF of the nm symbol
# types given (a regex class such as "TW" for functions; PE tells no types).
function(qv_exported_names library format types result)
  if(format STREQUAL "elf")
    qv_run("reading the exports of ${library}" nm -D --defined-only ${library})
    string(REGEX MATCHALL "[0-9a-f]+ [${types}] [^\n]+" entries "${qv_run_output}")
    list(TRANSFORM entries REPLACE "^[0-9a-f]+ [${types}] " "")
  else()
    qv_run("reading the exports of ${library}" i686-w64-mingw32-objdump -p ${library})
    qv_objdump_section("${qv_run_output}" "[Ordinal/Name Pointer] Table" table)
    string(REGEX MATCHALL "\\[ *[0-9]+\\] [^ \n]+" entries "${table}")
    list(TRANSFORM entries REPLACE "^\\[ *[0-9]+\\] " "")
  endif()
  if(NOT entries)
    message(FATAL_ERROR "cannot read the exports of ${library}")
  endif()
  qv_demangle("${entries}" names)
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# Whether the name starts with one of the prefixes.
function(qv_starts_with_any name prefixes result)
  set(found FALSE)
  foreach(prefix IN LISTS prefixes)
    string(FIND "${name}" "${prefix}" at)
    if(at EQUAL 0)
      set(found TRUE)
    endif()
  endforeach()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

# The functions a library exports whose names start with one of the
# prefixes, without the exempt ones (prefixes too).
function(qv_public_functions library format prefixes exempt result)
  qv_exported_names(${library} ${format} "TW" names)
  set(public)
  foreach(name IN LISTS names)
    qv_starts_with_any("${name}" "${prefixes}" wanted)
    qv_starts_with_any("${name}" "${exempt}" spared)
    if(wanted AND NOT spared AND NOT name MATCHES "^(typeinfo|vtable|guard variable) ")
      list(APPEND public "${name}")
    endif()
  endforeach()
  list(REMOVE_DUPLICATES public)
  set(${result} "${public}" PARENT_SCOPE)
endfunction()

# Every public function of the library is called by one of the binaries.
function(qv_check_calls library format prefixes exempt)
  qv_public_functions(${library} ${format} "${prefixes}" "${exempt}" public)
  get_filename_component(library_file_name ${library} NAME)
  set(called)
  foreach(binary IN LISTS ARGN)
    qv_imported_names(${binary} ${library_file_name} ${format} names)
    list(APPEND called ${names})
  endforeach()
  set(uncalled ${public})
  list(REMOVE_ITEM uncalled ${called})
  if(uncalled)
    string(JOIN "\n  " text ${uncalled})
    message(FATAL_ERROR "the consumers call no function of ${library_file_name} named\n  ${text}")
  endif()
  list(LENGTH public count)
  message(STATUS "the consumers call all ${count} public functions of ${library_file_name}")
endfunction()

# Each component holds its part of the tree: the runtime no header, linker
# name, CMake package or pkg-config file; the development component no
# program, library that a program loads, or man page.
function(qv_check_components runtime_prefix development_prefix)
  qv_tree_files(${runtime_prefix} runtime_files)
  foreach(file IN LISTS runtime_files)
    if(file MATCHES "^include/|lib(qvsrvru|qvplatform|tarvex)\\.so$|/cmake/|/pkgconfig/")
      message(FATAL_ERROR "the runtime component holds ${file}")
    endif()
  endforeach()
  qv_tree_files(${development_prefix} development_files)
  foreach(file IN LISTS development_files)
    if(file MATCHES "^bin/|\\.so\\.|\\.mnd$|/man/")
      message(FATAL_ERROR "the development component holds ${file}")
    endif()
  endforeach()
endfunction()

# Builds the consumers against the tree at prefix and runs them.
#   link: "cmake" or "pkg-config"; extra: more arguments for configuring
#   (a toolchain file); runner: how to run them (empty, or the emulator).
function(qv_build_and_run_consumers prefix source work link runner)
  set(build ${work}/consumer-${link})
  set(environment)
  if(link STREQUAL "pkg-config")
    set(environment ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${prefix}/lib/pkgconfig --)
  endif()
  qv_run("configuring the consumers (${link})"
    ${environment} ${CMAKE_COMMAND} -S ${source}/tests/qvsrvr/package/consumer -B ${build} -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${prefix} -Dqvsrvru_DIR=${prefix}/lib/cmake/qvsrvru
    -DQV_CONSUMER_LINK=${link} ${ARGN})
  qv_run("building the consumers (${link})" ${CMAKE_COMMAND} --build ${build})
  # The project link of the hosts listens on ports the system chooses.
  file(WRITE ${work}/settings/qvrpc.ini "EphemeralPorts = 1\n")
  set(ENV{QVSRVRU_SETTINGS_DIR} ${work}/settings)
  foreach(consumer host hostC hostTest)
    file(GLOB program ${build}/${consumer} ${build}/${consumer}.exe)
    set(folder ${build})
    if(runner)
      # A Windows program finds its DLLs in its own folder.
      file(COPY ${program} DESTINATION ${prefix}/bin)
      get_filename_component(name ${program} NAME)
      set(program ${prefix}/bin/${name})
      set(folder ${prefix}/bin)
    endif()
    execute_process(COMMAND ${runner} ${program} WORKING_DIRECTORY ${folder}
                    RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(runner)
      file(REMOVE ${program})
    endif()
    if(failed)
      message(FATAL_ERROR "${consumer} (${link}) failed (${failed}):\n${output}\n${errors}")
    endif()
    message(STATUS "${consumer} (${link}): ${output}")
  endforeach()
  set(qv_consumer_build ${build} PARENT_SCOPE)
endfunction()

# The call checks of a file of "library|prefixes|exempt" lines (lists by
# commas), for the libraries in folder and the consumers built in build.
function(qv_check_consumer_calls calls folder format build)
  file(STRINGS ${calls} checks)
  file(GLOB consumers ${build}/host ${build}/hostC ${build}/hostTest ${build}/host.exe ${build}/hostC.exe
       ${build}/hostTest.exe)
  foreach(check IN LISTS checks)
    string(REPLACE "|" ";" parts "${check}|")
    list(GET parts 0 library)
    list(GET parts 1 prefixes)
    list(GET parts 2 exempt)
    string(REPLACE "," ";" prefixes "${prefixes}")
    string(REPLACE "," ";" exempt "${exempt}")
    qv_check_calls(${folder}/${library} ${format} "${prefixes}" "${exempt}" ${consumers})
  endforeach()
endfunction()
