// Helpers shared by the framework's own sources: recording codes with the
// place that raised them, turning failed allocations into -50352, and short
// UTF-8 texts of wide names for messages, without allocating.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

#include "qvsrvru/tStatus2.h"
#include "platform/services/nPALMemory.h"
#include "qvsrvru/tarvex/nTarvexStatusCodes.h"
#include "qvsrvru/tarvex/nTarvexTypes.h"

namespace nTarvex
{
   // Records a framework code (component "tarvex", the calling file and line)
   // by the merge rule, with an optional text.
   inline bool recordCode(tStatus2& status, int32_t code, const char* text = nullptr,
                          std::source_location where = std::source_location::current()) noexcept
   {
      return status.setCode(code, kComponent, where.file_name(), static_cast<int32_t>(where.line()), text);
   }

   // The same with a printf-style text (cut at 511 bytes).
   struct tRecordAt
   {
      std::source_location where;
      tRecordAt(std::source_location location = std::source_location::current()) noexcept : where(location) {}
      bool operator()(tStatus2& status, int32_t code, const char* format, ...) const noexcept
#if defined(__GNUC__)
         __attribute__((format(printf, 4, 5)))
#endif
         ;
   };
#define TARVEX_RECORDF ::nTarvex::tRecordAt()

   // printf-style text into a fixed buffer, cut to fit.
   void formatText(char* buffer, size_t capacity, const char* format, ...) noexcept
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
      ;

   // Runs a step that may allocate from the platform allocator; a failed
   // allocation becomes -50352 in the status. Returns whether the step ran
   // to its end.
   // The analysis does not follow the call: a step that touches guarded
   // fields names its lock, [&]() QV_REQUIRES(lock) { ... }.
   template <class F>
   bool guardAllocation(tStatus2& status, F&& step) noexcept QV_NO_THREAD_SAFETY_ANALYSIS
   {
      if (nPAL::attempt(static_cast<F&&>(step))) return true;
      nPAL::recordOutOfMemory(status);
      return false;
   }

   // UTF-8 of wide text into a fixed buffer, cut at a character boundary
   // when it does not fit; returns the bytes written (without the zero).
   size_t copyUTF8(std::u16string_view text, char* buffer, size_t capacity) noexcept;

   // A wide name as short UTF-8 text for messages.
   class tShortUTF8
   {
   public:
      explicit tShortUTF8(std::u16string_view text) noexcept { copyUTF8(text, _text, sizeof _text); }
      const char* c_str() const noexcept { return _text; }

   private:
      char _text[192];
   };

   inline bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) noexcept
   {
      return nPAL::compareIgnoringCase(a.data(), a.size(), b.data(), b.size()) == 0;
   }

   // Conversions between UTF-8 and wide text through the platform's codec,
   // whose string templates allocate here, inside this module: an exception
   // of a failed allocation must not cross into another module. Malformed
   // bytes and unpaired surrogates become U+FFFD. Both may throw
   // std::bad_alloc.
   tCaseInsensitiveBasicString wideOfUTF8(std::string_view text);
   std::string utf8Of(std::u16string_view text);
}
