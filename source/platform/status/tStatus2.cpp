#include "tStatus2.h"

#include "platform/status/tStatus2Description.h"
#include "platform/status/tStatusMerge.h"

bool tStatus2::setCode(int32_t code, const char* component, const char* sourceFile, int32_t line,
                       const char* text) noexcept
{
   if (!nPAL::codeReplaces(code, _code)) return false;
   _allocateImplementationObject(code, component, sourceFile, line, text);
   return true;
}

bool tStatus2::merge(const tStatus2& other) noexcept
{
   if (&other == this || !nPAL::codeReplaces(other._code, _code)) return false;
   *this = other;
   return true;
}

void tStatus2::_allocateImplementationObject(int32_t code, const char* component, const char* sourceFile,
                                             int32_t line, const char* text) noexcept
{
   iStatus2Description* replacement = nPAL::tStatus2Description::create(component, sourceFile, line, text);
   if (_impl != nullptr) _impl->releaseReference();
   _impl = replacement;
   _code = code;
}

void tStatus2::addReportItem(uint32_t kind, uint32_t value) noexcept
{
   // Every description in this process is made by the platform library, so
   // the downcast is safe.
   if (_impl != nullptr) static_cast<nPAL::tStatus2Description*>(_impl)->addReportItem(kind, value);
}
