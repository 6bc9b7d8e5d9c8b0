// Export markers of the qvsrvru library.
#pragma once

#if defined(_WIN32)
#  if defined(QVSRVR_BUILDING)
#    define QVSRVR_API __declspec(dllexport)
#  elif defined(QVSRVR_STATIC)
#    define QVSRVR_API
#  else
#    define QVSRVR_API __declspec(dllimport)
#  endif
#else
#  define QVSRVR_API __attribute__((visibility("default")))
#endif
