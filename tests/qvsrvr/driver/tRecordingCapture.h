// A stand-in for the capture library that records every call made to it, so
// that a test can compare the exact sequence of records a wrapper produces
// (names, positions, sizes, type codes and the bytes of the values).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qvsrvr/driver/capture/tCaptureLibrary.h"

namespace nQVTest
{
   struct tCaptureEvent
   {
      enum class tKind
      {
         kGetCookie,
         kParameter,
         kEndParameters,
         kResult,
         kReturnValue,
         kEndReturns,
      };
      tKind kind;
      uint32_t cookie = 0;
      uint32_t position = 0;   // records; the count for kEndParameters and kEndReturns
      uint32_t elementSize = 0;
      uint32_t totalSize = 0;
      std::string name;        // records; the function's name for kGetCookie
      uint32_t typeCode = 0;
      uint32_t success = 0;
      std::string bytes;

      template <class T>
      T as() const
      {
         T value{};
         std::memcpy(&value, bytes.data(), std::min(sizeof value, bytes.size()));
         return value;
      }
   };

   class tRecordingCapture
   {
   public:
      // Installs itself as the capture library for its lifetime.
      tRecordingCapture();
      ~tRecordingCapture();

      // The cookie the next QvSpyGetCookie returns (0: the call is not recorded).
      uint32_t nextCookie = 41;
      // Whether QvSpyEndReturns clears the caller's cookie variable.
      bool clearCookieOnEnd = true;

      std::vector<tCaptureEvent> events;

      // The records of one kind, in order.
      std::vector<tCaptureEvent> ofKind(tCaptureEvent::tKind kind) const;

   private:
      static tRecordingCapture* sCurrent;
      static nQVSRVR100::tCaptureFunctions sFunctions;
   };
}
