// tCaptureRecorder: the capture of one wrapper call. Built when the framework
// reports that capture may be on; it asks whether capture is really on and,
// if so, gets a cookie from the capture library. While it has a cookie it
// hands the wrapper's parameters and results to the library, one record at a
// time in the order the wrapper gives them, and ends the call with the
// extended error information and the return value.
//
// Records follow fixed rules: text is UTF-8 cut at 1024 bytes, arrays are cut
// at 8 elements, a task handle takes the size of a pointer (4 bytes on the
// 32-bit target, 8 on x86-64). Every status used here is a local one that is
// dropped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qvsrvr/driver/capture/tCaptureLibrary.h"
#include "platform/strings/tCaseInsensitiveBasicString.h"
#include "qvsrvru/tarvex/tTask.h"

namespace nQVSRVR100
{
   class tStatusWatcher;

   // Type codes of the capture records.
   enum : uint32_t
   {
      kCaptureTypeUnsigned = kQvSpyTypeUnsigned,
      kCaptureTypeSize = kQvSpyTypeSize,
      kCaptureTypeByteArray = kQvSpyTypeByteArray,
      kCaptureTypeDouble = kQvSpyTypeDouble,
      kCaptureTypeDoubleArray = kQvSpyTypeDoubleArray,
      kCaptureTypeBool32 = kQvSpyTypeBool32,
      kCaptureTypeSigned = kQvSpyTypeSigned,
      kCaptureTypeString = kQvSpyTypeString,
      kCaptureTypeScalar = kQvSpyTypeScalar,
      kCaptureTypeHandle = kQvSpyTypeHandle,
      kCaptureTypeAttributePair = kQvSpyTypeAttributePair,
   };

   // An attribute identifier and a signed value, recorded as one pair.
   struct tCaptureAttributePair
   {
      uint32_t identifier;
      int32_t value;
   };

   // The records of one side of a call: its parameters or its results.
   class tCaptureRecords
   {
   public:
      static constexpr size_t kMaxArrayElements = 8;

      explicit tCaptureRecords(const uint32_t& cookie) noexcept : _cookie(cookie) {}
      // The capture library's operation that takes the records of this side.
      void bind(tQvSpySetElementSize record) noexcept { _record = record; }

      void raw(const char* name, const void* address, uint32_t elementSize, uint32_t totalSize,
               uint32_t type) noexcept;
      template <class T>
      void value(const char* name, const T& value, uint32_t type) noexcept
      {
         raw(name, &value, sizeof(T), sizeof(T), type);
      }
      void text(const char* name, const nPAL::tCaseInsensitiveBasicString& text) noexcept;
      // A terminated 8-bit text (element size 1, its length).
      void text(const char* name, const char* text) noexcept;
      void taskHandle(nTarvex::tTask* const& task) noexcept;
      void attributePair(const char* name, uint32_t identifier, int32_t value) noexcept;
      void doubles(const char* name, const double* values, size_t count) noexcept;
      void bytes(const char* name, const uint8_t* values, size_t count) noexcept;

      uint32_t count() const noexcept { return _count; }

   private:
      const uint32_t& _cookie;   // the recorder's; 0 while nothing is recorded
      tQvSpySetElementSize _record = nullptr;
      uint32_t _count = 0;
   };

   class tCaptureRecorder
   {
   public:
      explicit tCaptureRecorder(const char* wrapperName) noexcept;
      // Ends a call that the capture library has not ended yet.
      ~tCaptureRecorder();
      tCaptureRecorder(const tCaptureRecorder&) = delete;
      tCaptureRecorder& operator=(const tCaptureRecorder&) = delete;

      bool isRecording() const noexcept { return _cookie != 0; }

      tCaptureRecords& parameters() noexcept { return _parameters; }
      tCaptureRecords& results() noexcept { return _results; }
      void endParameters() noexcept;

      // Records the extended error information (built by the watcher only for
      // a negative return value) and the return value, and ends the call.
      void finish(int32_t returnValue, tStatusWatcher& watcher) noexcept;

   private:
      const tCaptureFunctions* _functions = nullptr;   // set when a cookie is asked for
      uint32_t _cookie = 0;   // the capture library may clear it when the call ends
      tCaptureRecords _parameters;
      tCaptureRecords _results;
   };
}
