// The API-call capture library (QvSpyLog.dll on Windows, libQvSpyLog.so on
// Linux). A driver call wrapper that records its call asks for a cookie,
// hands over its parameters and results one record at a time, and ends the
// call; the library writes one JSON object per call, one call a line, to the
// capture log that the framework's settings name.
//
// A record is (cookie, position, address, element size, total size, name,
// type code). The library copies total size bytes from the address during
// the call, so the values need to live only that long. Positions count from
// 0, parameters and results separately.
//
// The functions have C linkage and the platform's default calling
// convention; they are thread-safe, and the calls of one cookie belong to one
// wrapper call. Nothing leaves them by exception.
//
// A log line (members in the order of their names):
//   {"extendedErrorInfo":"","function":"TarvexTaskControl",
//    "params":[{"elementSize":8,"name":"taskHandle","size":8,"type":93,"value":"0x5581c3a0"},
//              {"elementSize":1,"name":"action","size":20,"type":79,"value":"Tarvex_Val_Task_Stop"}],
//    "results":[],"retval":0,"seq":7,"success":true,"thread":2,"time":"2024-05-01T10:00:00.123456Z"}
// "extendedErrorInfo" and "retval" are taken out of the results. Values are
// decoded by type code (see nSpyValueDecoder); a record the library cannot
// decode keeps its bytes as "hex". Each time the process opens the log, a
// run line comes first:
//   {"run":{"process":"qvmonitor","pid":4242,"started":"2024-05-01T10:00:00.100000Z","version":"19.0.0"}}
// and "seq" counts the calls of that run from 1.
//
// Lines are written by a thread of the library, at most a few tens of
// milliseconds after their call ended, and when the process ends normally;
// QvSpyFlush waits until every call ended before it is in the file (as do
// switching capture off and setting the log path in the framework's settings).
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#  if defined(QVSPY_BUILDING)
#    define QVSPY_API __declspec(dllexport)
#  else
#    define QVSPY_API __declspec(dllimport)
#  endif
#else
#  define QVSPY_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Type codes of records.
enum
{
   kQvSpyTypeUnsigned = 1,       // unsigned 32-bit; with 8 bytes a double (the counter read's value)
   kQvSpyTypeSize = 3,           // an element count, unsigned 32-bit
   kQvSpyTypeByteArray = 10,
   kQvSpyTypeDouble = 19,
   kQvSpyTypeDoubleArray = 20,
   kQvSpyTypeBool32 = 21,
   kQvSpyTypeSigned = 75,        // signed 32-bit
   kQvSpyTypeString = 79,        // UTF-8 text, total size bytes, not terminated
   kQvSpyTypeScalar = 81,        // a double with 8 bytes, an unsigned 32-bit value with 4
   kQvSpyTypeHandle = 93,        // a task handle of 4 or 8 bytes
   kQvSpyTypeAttributePair = 103 // an attribute identifier (unsigned 32-bit), then a signed 32-bit value
};

// Starts the record of one call of the named function. The first three
// arguments are 5, 0, 1. Returns 0 when the call is not recorded.
QVSPY_API uint32_t QvSpyGetCookie(uint32_t kind, uint32_t reserved, uint32_t version, const char* functionName);

QVSPY_API void QvSpySetParamElementSize_generic(uint32_t cookie, uint32_t position, const void* address,
                                                uint32_t elementSize, uint32_t totalSize, const char* name,
                                                uint32_t typeCode);
QVSPY_API void QvSpyEndParams(uint32_t cookie, uint32_t parameterCount);

QVSPY_API void QvSpySetReturnElementSize_generic(uint32_t cookie, uint32_t position, const void* address,
                                                 uint32_t elementSize, uint32_t totalSize, const char* name,
                                                 uint32_t typeCode);
// The function's return value; success is 1 when it is 0 or more.
QVSPY_API void QvSpySetFuncReturnElementSize_generic(uint32_t cookie, uint32_t position, const void* address,
                                                     uint32_t elementSize, uint32_t totalSize, const char* name,
                                                     uint32_t typeCode, uint32_t success);
// Ends the call: writes its line to the log and clears *cookie. resultCount
// counts the result records including the return value; 0 ends a call that
// was abandoned.
QVSPY_API void QvSpyEndReturns(uint32_t* cookie, uint32_t resultCount);

// Returns once every call that ended before is written to the log.
QVSPY_API void QvSpyFlush(void);

// The same operations as pointer types, for a caller that loads the library.
typedef uint32_t (*tQvSpyGetCookie)(uint32_t, uint32_t, uint32_t, const char*);
typedef void (*tQvSpySetElementSize)(uint32_t, uint32_t, const void*, uint32_t, uint32_t, const char*, uint32_t);
typedef void (*tQvSpyEndParams)(uint32_t, uint32_t);
typedef void (*tQvSpySetFuncReturnElementSize)(uint32_t, uint32_t, const void*, uint32_t, uint32_t, const char*,
                                               uint32_t, uint32_t);
typedef void (*tQvSpyEndReturns)(uint32_t*, uint32_t);
typedef void (*tQvSpyFlush)(void);

#ifdef __cplusplus
}
#endif
