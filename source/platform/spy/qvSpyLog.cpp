// The exported operations of the capture library. Each one copies what it is
// given into the log's record of the call and returns; nothing leaves by
// exception (a failure only loses that record).
#include "platform/spy/include/qvSpyLog.h"

#include <cstring>
#include <utility>

#include "platform/spy/tSpyLog.h"

namespace
{
   // Runs one step and swallows whatever it throws, since an exception must not cross the C
   // boundary into the calling wrapper. Steps hand results back through captured variables.
   template <class F>
   void guarded(F&& step) noexcept
   {
      try
      {
         std::forward<F>(step)();
      }
      catch (...)
      {
      }
   }
}

extern "C" {

QVSPY_API uint32_t QvSpyGetCookie(uint32_t, uint32_t, uint32_t, const char* functionName)
{
   // Stays 0 if beginCall throws, so a failed start looks like a call that is not recorded, and
   // the functions below return early for it.
   uint32_t cookie = 0;
   guarded([&] { cookie = nSpyLog::tSpyLog::getInstance().beginCall(functionName); });
   return cookie;
}

QVSPY_API void QvSpySetParamElementSize_generic(uint32_t cookie, uint32_t position, const void* address,
                                                uint32_t elementSize, uint32_t totalSize, const char* name,
                                                uint32_t typeCode)
{
   if (cookie == 0) return;
   guarded([&] {
      // The false files the record under the parameters; the return side passes true. That keeps
      // equal positions of the two sides apart.
      nSpyLog::tSpyLog::getInstance().addRecord(cookie, false, position, address, elementSize, totalSize, name,
                                                typeCode);
   });
}

QVSPY_API void QvSpyEndParams(uint32_t, uint32_t)
{
   // The parameters are complete; nothing to do until the call ends.
}

QVSPY_API void QvSpySetReturnElementSize_generic(uint32_t cookie, uint32_t position, const void* address,
                                                 uint32_t elementSize, uint32_t totalSize, const char* name,
                                                 uint32_t typeCode)
{
   if (cookie == 0) return;
   guarded([&] {
      nSpyLog::tSpyLog::getInstance().addRecord(cookie, true, position, address, elementSize, totalSize, name,
                                                typeCode);
   });
}

QVSPY_API void QvSpySetFuncReturnElementSize_generic(uint32_t cookie, uint32_t, const void* address,
                                                     uint32_t elementSize, uint32_t, const char*, uint32_t,
                                                     uint32_t success)
{
   // Only a 4-byte value is taken as the return value. With another size or a null address nothing
   // is passed on to the log.
   if (cookie == 0 || address == nullptr || elementSize != sizeof(int32_t)) return;
   int32_t value = 0;
   // The copy puts no alignment demand on the address, and it is made before the log is entered.
   std::memcpy(&value, address, sizeof value);
   guarded([&] { nSpyLog::tSpyLog::getInstance().setReturnValue(cookie, value, success != 0); });
}

QVSPY_API void QvSpyEndReturns(uint32_t* cookie, uint32_t resultCount)
{
   if (cookie == nullptr || *cookie == 0) return;
   // The caller's cookie is cleared before the call is ended, so it is 0 even if endCall fails,
   // and ending the same variable twice does nothing the second time.
   const uint32_t ended = *cookie;
   *cookie = 0;
   guarded([&] { nSpyLog::tSpyLog::getInstance().endCall(ended, resultCount); });
}

QVSPY_API void QvSpyFlush(void)
{
   // A failure here is swallowed too, so the caller gets no sign of it.
   guarded([] { nSpyLog::tSpyLog::getInstance().flush(); });
}
}
