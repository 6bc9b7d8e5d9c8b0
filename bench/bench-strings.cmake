# Benchmarks of the name comparisons: case-insensitive comparison and the
# natural order, against the C library's strcasecmp and strverscmp.
qv_add_benchmark(qvsupport_strings_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/strings/bStrings.cpp
  LIBRARIES qvsupport)
