// tCaptureText: a wide string converted to UTF-8 for one capture record, cut
// at kMaxRecordedBytes (also in the middle of a multi-byte character). Short
// texts stay in the object; a longer one takes a buffer from the platform
// allocator, freed with the object. A failure of the conversion or of the
// allocation leaves the text empty and goes to a status of its own, which is
// dropped: the capture never touches the caller's status.
#pragma once

#include <cstdint>

#include "platform/strings/tCaseInsensitiveBasicString.h"

namespace nQVSRVR100
{
   class tCaptureText
   {
   public:
      static constexpr uint32_t kMaxRecordedBytes = 1024;

      explicit tCaptureText(const nPAL::tCaseInsensitiveBasicString& text) noexcept;
      ~tCaptureText();
      tCaptureText(const tCaptureText&) = delete;
      tCaptureText& operator=(const tCaptureText&) = delete;

      const char* data() const noexcept { return _bytes; }
      // The recorded length: the UTF-8 length, at most kMaxRecordedBytes.
      uint32_t size() const noexcept { return _size; }

   private:
      static constexpr uint32_t kInlineCapacity = 256;

      char _shortText[kInlineCapacity];
      char* _bytes = _shortText;
      uint32_t _size = 0;
   };
}
