// The operating system services the system relies on, with one implementation
// for Windows (windows/) and one for POSIX systems (posix/). Each function
// keeps the semantics of the Windows call it is named after, so that callers
// behave the same on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "qvsrvru/qvPlatformExport.h"

namespace nPAL::nOS
{
   // Whether a module with this file name (for example "tarvex.mnd") is loaded
   // in the process (GetModuleHandleA).
   QVPAL_API bool isModuleLoaded(const char* fileName) noexcept;

   // Full path of the loaded module with this file name, or of the process's
   // executable when fileName is null (GetModuleFileNameA): copies at most
   // capacity - 1 characters and a terminating zero, returns the number of
   // characters copied, 0 when the module is not loaded.
   QVPAL_API uint32_t getModuleFileName(const char* fileName, char* buffer, uint32_t capacity) noexcept;

   // Full path of the module that contains this address, as above.
   QVPAL_API uint32_t getModuleFileNameOfAddress(const void* address, char* buffer, uint32_t capacity) noexcept;

   // The runtime library's _wtof: leading white space, sign, digits, fraction
   // and exponent are parsed up to the first character that does not fit; no
   // number gives 0.0.
   QVPAL_API double wideToDouble(const char16_t* text) noexcept;

   // The runtime library's _wcsnicmp: compares at most `length` units of two
   // terminated strings, folding the letters A to Z only; <0, 0 or >0.
   QVPAL_API int compareIgnoringCaseOverLength(const char16_t* a, const char16_t* b, size_t length) noexcept;

   // A text file read line by line (fopen in text mode, feof, fgetws, fclose).
   class QVPAL_API tTextFile
   {
   public:
      tTextFile() noexcept = default;
      ~tTextFile();
      tTextFile(const tTextFile&) = delete;
      tTextFile& operator=(const tTextFile&) = delete;

      bool open(const char* path) noexcept;
      bool atEnd() const noexcept;
      // Reads at most count - 1 characters, through the line feed if it comes
      // first, and a terminating zero. Returns false at the end of the file.
      bool readLine(char16_t* buffer, int32_t count) noexcept;
      void close() noexcept;

   private:
      std::FILE* _file = nullptr;
   };

   // Writes one message to the platform event log (the system log on Linux,
   // the debugger output on Windows), or to the test sink when one is set.
   QVPAL_API void writeEventLog(const char* message) noexcept;

   class iEventLogSink
   {
   public:
      virtual ~iEventLogSink() = default;
      virtual void write(const char* message) noexcept = 0;
   };

   namespace nTesting
   {
      QVPAL_API void setEventLogSink(iEventLogSink* sink) noexcept;
   }
}
