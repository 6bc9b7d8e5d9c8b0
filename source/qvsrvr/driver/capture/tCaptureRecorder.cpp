/*
 * Passes the parameters and results of one wrapper call to the capture library. Both sides share
 * the recorder's cookie by reference, and their typed methods funnel into raw, which drops the
 * record while the cookie is 0. A wrapper gives its parameters, calls endParameters, gives its
 * results and then calls finish. The destructor ends the call if the cookie is still set by then.
 */
#include "qvsrvr/driver/capture/tCaptureRecorder.h"

#include <algorithm>
#include <cstring>

#include "qvsrvr/driver/capture/tCaptureText.h"
#include "qvsrvr/driver/tStatusWatcher.h"
#include "qvsrvru/tarvex/nTarvexDiagnostics.h"

namespace nQVSRVR100
{
   namespace
   {
      // The first three arguments of QvSpyGetCookie.
      constexpr uint32_t kCookieKind = 5;
      constexpr uint32_t kCookieReserved = 0;
      constexpr uint32_t kCookieVersion = 1;
   }

   void tCaptureRecords::raw(const char* name, const void* address, uint32_t elementSize, uint32_t totalSize,
                             uint32_t type) noexcept
   {
      if (_cookie == 0) return;
      // The position is the count before this record, so positions run 0, 1, 2 and count() ends as
      // the number of records.
      _record(_cookie, _count++, address, elementSize, totalSize, name, type);
   }

   void tCaptureRecords::text(const char* name, const nPAL::tCaseInsensitiveBasicString& text) noexcept
   {
      if (_cookie == 0) return;
      const tCaptureText converted(text);
      raw(name, converted.data(), 1, converted.size(), kCaptureTypeString);
   }

   void tCaptureRecords::text(const char* name, const char* text) noexcept
   {
      // strlen runs before raw tests the cookie, so text must be a terminated string even when
      // nothing is recorded.
      raw(name, text, 1, static_cast<uint32_t>(std::strlen(text)), kCaptureTypeString);
   }

   void tCaptureRecords::taskHandle(nTarvex::tTask* const& task) noexcept
   {
      raw("taskHandle", &task, sizeof task, sizeof task, kCaptureTypeHandle);
   }

   void tCaptureRecords::attributePair(const char* name, uint32_t identifier, int32_t value) noexcept
   {
      const tCaptureAttributePair pair{identifier, value};
      static_assert(sizeof pair == 8, "the pair is recorded as two 4-byte elements");
      raw(name, &pair, 4, sizeof pair, kCaptureTypeAttributePair);
   }

   void tCaptureRecords::doubles(const char* name, const double* values, size_t count) noexcept
   {
      // With 20 values, 8 are kept and 64 bytes are recorded.
      const auto kept = static_cast<uint32_t>(std::min(count, kMaxArrayElements));
      raw(name, values, sizeof(double), kept * uint32_t{sizeof(double)}, kCaptureTypeDoubleArray);
   }

   void tCaptureRecords::bytes(const char* name, const uint8_t* values, size_t count) noexcept
   {
      const auto kept = static_cast<uint32_t>(std::min(count, kMaxArrayElements));
      raw(name, values, 1, kept, kCaptureTypeByteArray);
   }

   tCaptureRecorder::tCaptureRecorder(const char* wrapperName) noexcept
      : _parameters(_cookie), _results(_cookie)
   {
      // Whatever the capture test reports in its status is dropped; only its
      // answer counts.
      tStatus2 localStatus;
      if (!nTarvex::tSpyStatusChecker::IsSpyCaptureEnabled(localStatus)) return;
      const tCaptureFunctions* functions = tCaptureLibrary::functions();
      if (functions == nullptr) return;
      _functions = functions;
      // Both sides are bound before the cookie is set, since a cookie other than 0 lets raw call
      // through _record.
      _parameters.bind(functions->setParamElementSize);
      _results.bind(functions->setReturnElementSize);
      _cookie = functions->getCookie(kCookieKind, kCookieReserved, kCookieVersion, wrapperName);
   }

   tCaptureRecorder::~tCaptureRecorder()
   {
      if (_cookie != 0) _functions->endReturns(&_cookie, 0);
   }

   void tCaptureRecorder::endParameters() noexcept
   {
      if (_cookie == 0) return;
      _functions->endParams(_cookie, _parameters.count());
   }

   void tCaptureRecorder::finish(int32_t returnValue, tStatusWatcher& watcher) noexcept
   {
      if (_cookie == 0) return;
      if (returnValue < 0)
      {
         watcher.describe();
      }
      else
      {
         watcher.clear();
      }
      _results.text("extendedErrorInfo", watcher.text());

      // The return value bypasses _results, whose count therefore leaves it out: with 3 results
      // and the error text, position is 4 and endReturns gets 5. The last argument below is 1 for
      // zero and positive values, 0 for negative ones.
      const uint32_t position = _results.count();
      _functions->setFuncReturnElementSize(_cookie, position, &returnValue, sizeof returnValue, sizeof returnValue,
                                           "retval", kCaptureTypeSigned, returnValue >= 0 ? 1 : 0);
      if (_cookie != 0) _functions->endReturns(&_cookie, position + 1);
   }
}
