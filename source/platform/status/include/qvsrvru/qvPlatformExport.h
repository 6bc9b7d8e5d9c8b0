// Export markers of the platform layer's shared library (qvplatform).
#pragma once

#if defined(_WIN32)
#  if defined(QVPAL_BUILDING)
#    define QVPAL_API __declspec(dllexport)
#  else
#    define QVPAL_API __declspec(dllimport)
#  endif
#else
#  define QVPAL_API __attribute__((visibility("default")))
#endif
