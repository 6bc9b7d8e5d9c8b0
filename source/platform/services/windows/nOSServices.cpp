// Windows implementation of the operating system services.
#include "platform/services/nOSServices.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <cwchar>
#include <cstdlib>

namespace nPAL::nOS
{
   namespace
   {
      // Null means the system's own event log is used. The release store in setEventLogSink pairs
      // with the acquire load in writeEventLog, so a thread that sees the pointer also sees what
      // was written to the sink before it was installed.
      std::atomic<iEventLogSink*> gEventLogSink{nullptr};

      static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide characters are 16-bit code units on Windows");

      const wchar_t* asWide(const char16_t* text) noexcept
      {
         return reinterpret_cast<const wchar_t*>(text);
      }
   }

   bool isModuleLoaded(const char* fileName) noexcept
   {
      return fileName != nullptr && ::GetModuleHandleA(fileName) != nullptr;
   }

   // A null file name leaves the module handle null, which GetModuleFileNameA takes as the
   // executable of the process. The result counts the characters without the terminator; 0 means
   // failure.
   uint32_t getModuleFileName(const char* fileName, char* buffer, uint32_t capacity) noexcept
   {
      if (buffer == nullptr || capacity == 0) return 0;
      HMODULE module = nullptr;
      if (fileName != nullptr)
      {
         module = ::GetModuleHandleA(fileName);
         if (module == nullptr) return 0;
      }
      const DWORD length = ::GetModuleFileNameA(module, buffer, capacity);
      if (length == 0) return 0;
      // Windows XP leaves a truncated result unterminated.
      const uint32_t kept = length < capacity ? length : capacity - 1;
      // With a capacity of 8 and a path of 20 characters, the call reports 8, kept becomes 7 and
      // the terminator goes into the last element.
      buffer[kept] = '\0';
      return kept;
   }

   uint32_t getModuleFileNameOfAddress(const void* address, char* buffer, uint32_t capacity) noexcept
   {
      if (buffer == nullptr || capacity == 0) return 0;
      HMODULE module = nullptr;
      // The first flag makes the call take its second argument as an address inside a module
      // instead of a name. The second leaves the module's reference count alone, so no FreeLibrary
      // is owed.
      if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                static_cast<LPCSTR>(address), &module))
      {
         return 0;
      }
      const DWORD length = ::GetModuleFileNameA(module, buffer, capacity);
      if (length == 0) return 0;
      const uint32_t kept = length < capacity ? length : capacity - 1;
      buffer[kept] = '\0';
      return kept;
   }

   double wideToDouble(const char16_t* text) noexcept
   {
      // Text that does not start with a number also gives 0.0, so a caller cannot tell it from
      // null or from a real zero.
      return text != nullptr ? ::_wtof(asWide(text)) : 0.0;
   }

   int compareIgnoringCaseOverLength(const char16_t* a, const char16_t* b, size_t length) noexcept
   {
      return ::_wcsnicmp(asWide(a), asWide(b), length);
   }

   tTextFile::~tTextFile()
   {
      close();
   }

   bool tTextFile::open(const char* path) noexcept
   {
      close();
      _file = std::fopen(path, "rt");
      return _file != nullptr;
   }

   bool tTextFile::atEnd() const noexcept
   {
      // The end is noticed only after a read has run into it, so this can still be false once the
      // last line was read; the result of readLine decides whether there was a line.
      return _file == nullptr || std::feof(_file) != 0;
   }

   bool tTextFile::readLine(char16_t* buffer, int32_t count) noexcept
   {
      if (_file == nullptr || buffer == nullptr || count <= 0) return false;
      // At most count - 1 characters are stored, and the line feed is kept if it fits. A longer
      // line continues with the next call.
      return std::fgetws(reinterpret_cast<wchar_t*>(buffer), count, _file) != nullptr;
   }

   void tTextFile::close() noexcept
   {
      if (_file != nullptr) std::fclose(_file);
      _file = nullptr;
   }

   void writeEventLog(const char* message) noexcept
   {
      if (iEventLogSink* sink = gEventLogSink.load(std::memory_order_acquire); sink != nullptr)
      {
         sink->write(message);
         return;
      }
      ::OutputDebugStringA(message);
      // Without an event source the message has still gone to the debugger output above.
      if (HANDLE source = ::RegisterEventSourceA(nullptr, "qvsrvru"); source != nullptr)
      {
         LPCSTR strings[1] = {message};
         ::ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
         ::DeregisterEventSource(source);
      }
   }

   namespace nTesting
   {
      void setEventLogSink(iEventLogSink* sink) noexcept
      {
         // The sink is not owned. A writeEventLog already running may still use the previous
         // pointer after this store, so that sink has to outlive such calls.
         gEventLogSink.store(sink, std::memory_order_release);
      }
   }
}
