# Tests of the facade, the items, the registry and the catalogue.
qv_add_test(qvsrvr_facade_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/facade/tIOManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facade/tServerRateItemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facade/tItemTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facade/tRegistryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facade/tCatalogueTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facade/tVersionTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/facade/tItemVariantTest.cpp
  LIBRARIES qvsrvru_core)
target_include_directories(qvsrvr_facade_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})

# The library as hosts see it: its export table, a host run beside a
# configuration file, and (Linux) a host built against the installed package.
if(WIN32)
  set(qv_dump i686-w64-mingw32-objdump)
  set(qv_demangle c++filt)
  set(qv_format pe)
else()
  set(qv_dump nm)
  set(qv_demangle c++filt)
  set(qv_format elf)
endif()
add_test(NAME qvsrvru_exports
  COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:qvsrvru> -DDUMP=${qv_dump} -DDEMANGLE=${qv_demangle}
          -DFORMAT=${qv_format} -P ${CMAKE_CURRENT_LIST_DIR}/package/CheckExports.cmake)

set(qv_host_binaries $<TARGET_FILE:qvhostdemo> $<TARGET_FILE:qvsrvru> $<TARGET_FILE:qvplatform> $<TARGET_FILE:tarvex>)
add_test(NAME qvsrvru_host_sees_configuration
  COMMAND ${CMAKE_COMMAND} "-DBINARIES=${qv_host_binaries}" -DHOST=$<TARGET_FILE_NAME:qvhostdemo>
          -DWORK=${CMAKE_BINARY_DIR}/host-check "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
          -P ${CMAKE_CURRENT_LIST_DIR}/package/CheckHost.cmake)

if(NOT WIN32 AND NOT QV_SANITIZE AND NOT QV_TSAN)
  add_test(NAME qvsrvru_installed_package
    COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DSOURCE=${CMAKE_SOURCE_DIR}
            -P ${CMAKE_CURRENT_LIST_DIR}/package/CheckInstalledPackage.cmake)
endif()
