# Compiler and platform settings shared by every target.

set(QV_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)

# The lock rules written in the sources (platform/services/nThreadSafety.h)
# are checked by clang's thread-safety analysis; a broken rule fails the build.
option(QV_THREAD_SAFETY_ANALYSIS "Check the lock annotations with clang's -Wthread-safety, as errors" OFF)
if(QV_THREAD_SAFETY_ANALYSIS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "QV_THREAD_SAFETY_ANALYSIS needs clang (the linux-clang-tsa preset uses clang++-16)")
  endif()
  list(APPEND QV_WARNINGS -Wthread-safety -Werror=thread-safety)
endif()

if(QV_SANITIZE AND QV_TSAN)
  message(FATAL_ERROR "QV_SANITIZE and QV_TSAN cannot be combined")
endif()
if(QV_FUZZ AND (QV_SANITIZE OR QV_TSAN))
  message(FATAL_ERROR "QV_FUZZ brings its own sanitizers")
endif()

if(QV_FUZZ)
  # Every module is instrumented for the fuzzer's coverage; only the fuzz
  # targets link its driver (-fsanitize=fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # A C program (the C host) links the C++ modules: clang's C driver must
  # bring the sanitizers' C++ runtime and the C++ library too.
  add_link_options($<$<LINK_LANGUAGE:C>:-fsanitize-link-c++-runtime> $<$<LINK_LANGUAGE:C>:-lstdc++>)
endif()

if(QV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(QV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_package(Threads REQUIRED)

if(WIN32)
  # Linking the C++ runtime statically keeps the modules' imports to
  # KERNEL32.dll and msvcrt.dll, so they run from any folder under Wine.
  add_link_options(-static)
  # SSE2 arithmetic, as on x86-64: the x87 unit's extra precision would make
  # conversions such as 1000 / 0.001 truncate to 999999 on one target only.
  add_compile_options(-msse2 -mfpmath=sse)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(CMAKE_IMPORT_LIBRARY_PREFIX "lib")

  # Header-only libraries from the host's /usr/include, reached through a
  # folder of links so that the cross compiler never sees /usr/include itself.
  set(QV_CROSS_INCLUDE ${PROJECT_BINARY_DIR}/cross-include)
  file(MAKE_DIRECTORY ${QV_CROSS_INCLUDE})
  foreach(entry nlohmann asio asio.hpp CLI)
    if(EXISTS /usr/include/${entry} AND NOT EXISTS ${QV_CROSS_INCLUDE}/${entry})
      file(CREATE_LINK /usr/include/${entry} ${QV_CROSS_INCLUDE}/${entry} SYMBOLIC)
    endif()
  endforeach()
  add_library(qv_header_libraries INTERFACE)
  target_include_directories(qv_header_libraries SYSTEM INTERFACE ${QV_CROSS_INCLUDE})
  target_compile_definitions(qv_header_libraries INTERFACE ASIO_STANDALONE ASIO_DISABLE_VISIBILITY _WIN32_WINNT=0x0601)
  target_link_libraries(qv_header_libraries INTERFACE ws2_32 mswsock)
else()
  set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
  set(CMAKE_BUILD_RPATH "$ORIGIN")
  set(CMAKE_INSTALL_RPATH "$ORIGIN")
  find_package(nlohmann_json 3.10 REQUIRED)
  add_library(qv_header_libraries INTERFACE)
  target_link_libraries(qv_header_libraries INTERFACE nlohmann_json::nlohmann_json)
  # asio would give its own classes default visibility; the modules export
  # only what their headers mark.
  target_compile_definitions(qv_header_libraries INTERFACE ASIO_STANDALONE ASIO_DISABLE_VISIBILITY)
endif()

# The root below which the project's own headers are included by path
# ("platform/services/iSync.h", "qvsrvr/engine/tTaskManager.h").
set(QV_SOURCE_ROOT ${PROJECT_SOURCE_DIR}/source)

# qv_target_defaults(<target>): warnings and the include root shared by all of
# the project's own targets.
function(qv_target_defaults target)
  target_compile_options(${target} PRIVATE ${QV_WARNINGS})
  target_include_directories(${target} PRIVATE ${QV_SOURCE_ROOT})
endfunction()

# qv_module(<target> <file name>): a shared module with an explicit file name,
# the same on every platform (used for tarvex.mnd).
function(qv_module_file_name target file_name)
  get_filename_component(base ${file_name} NAME_WE)
  get_filename_component(ext ${file_name} LAST_EXT)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME ${base} SUFFIX ${ext})
  if(NOT WIN32)
    target_link_options(${target} PRIVATE "-Wl,-soname,${file_name}")
  endif()
endfunction()

# qv_export_map(<target> <version script>): on ELF platforms the shared
# library exports only the names the script lists (the interfaces its headers
# mark), never the instances of standard library templates that hidden
# visibility leaves visible. On Windows only what is marked dllexport leaves
# a DLL anyway.
function(qv_export_map target script)
  if(NOT WIN32)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${script})
  endif()
endfunction()

# The package version for hosts and tools ("qvsrvru/qvsrvruVersion.h"),
# generated from the project version; qvplatform carries its folder to every
# module and tool.
set(QV_GENERATED_INCLUDE ${PROJECT_BINARY_DIR}/generated/include)
configure_file(${PROJECT_SOURCE_DIR}/cmake/qvsrvruVersion.h.in ${QV_GENERATED_INCLUDE}/qvsrvru/qvsrvruVersion.h @ONLY)

include(QvTools)
include(QvPublicHeaders)
