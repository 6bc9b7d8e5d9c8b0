/*
 * Turns a UTF-16 text into UTF-8 for a capture record. The first conversion call only measures;
 * the second writes into the inline buffer, or into a heap block when more than kInlineCapacity
 * bytes are needed.
 */
#include "qvsrvr/driver/capture/tCaptureText.h"

#include <algorithm>

#include "platform/strings/nUnicode.h"

namespace nQVSRVR100
{
   tCaptureText::tCaptureText(const nPAL::tCaseInsensitiveBasicString& text) noexcept
   {
      _shortText[0] = '\0';
      if (text.empty()) return;
      const auto units = static_cast<int32_t>(text.size());
      const int32_t needed = nPAL::nUnicode::utf16ToUtf8(text.data(), units, nullptr, 0);
      if (needed <= 0) return;

      if (static_cast<uint32_t>(needed) > kInlineCapacity)
      {
         // The whole text is converted, then cut: the conversion has no way
         // to stop at a byte count.
         int32_t localCode = 0;
         auto* heap = static_cast<char*>(nPAL::_memNewUsingCRT(static_cast<size_t>(needed), 0, &localCode));
         if (heap == nullptr) return;
         _bytes = heap;
      }
      const int32_t written = nPAL::nUnicode::utf16ToUtf8(text.data(), units, _bytes, needed);
      // With 3000 bytes written the size becomes 1024; a failed conversion gives 0.
      _size = written > 0 ? std::min(static_cast<uint32_t>(written), kMaxRecordedBytes) : 0;
   }

   tCaptureText::~tCaptureText()
   {
      // The inline buffer is part of the object and must not reach _memDelete.
      if (_bytes != _shortText) nPAL::_memDelete(_bytes);
   }
}
