/*
 * Lets a status take a code, merge with another status and write itself as bytes for another
 * process. Both setCode and merge ask codeReplaces first, so an error already held is kept. An
 * accepted code brings a new description, which is why report items have to be added after the
 * code they belong to.
 */
#include "qvsrvru/tStatus2.h"

#include "platform/rpc/tSafeObjectWriter.h"
#include "platform/status/tStatus2Description.h"
#include "platform/status/tStatus2ExternalForm.h"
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
   // Created before the old description is released, because the arguments may point into that
   // one. If the allocation fails, the code is still stored, just without a description.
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

bool tStatus2::hasExternalForm() const noexcept
{
   return _impl != nullptr;
}

void tStatus2::writeExternal(nPAL::tSafeObjectWriter& writer, int32_t& errorCode) const noexcept
{
   if (errorCode < 0) return;
   // The order of these writes is the format: tStatus2ExternalForm::read takes the fields in the
   // same sequence, so both must change together.
   writer.writeU32(nPAL::tStatus2ExternalForm::kFormat, errorCode);
   writer.writeI32(_code, errorCode);
   writer.writeText(getComponent(), errorCode);
   writer.writeText(getSourceFile(), errorCode);
   writer.writeI32(getLine(), errorCode);
   writer.writeText(getDescription(), errorCode);
   const uint32_t items = _impl != nullptr ? _impl->getReportItemCount() : 0;
   writer.writeU32(items, errorCode);
   for (uint32_t i = 0; i < items; ++i)
   {
      uint32_t kind = 0;
      uint32_t value = 0;
      _impl->getReportItem(i, kind, value);
      writer.writeU32(kind, errorCode);
      writer.writeU32(value, errorCode);
   }
}
