// tStringItemAdder: receives the description text of a status from the
// driver framework and keeps it in a wide string of its caller. Every add
// replaces the whole text, so after several adds the target holds the last.
#pragma once

#include "qvsrvr/nQVSRVRTypes.h"
#include "platform/services/iItemAdder.h"

namespace nQVSRVR100
{
   class tStringItemAdder final : public nPAL::iItemAdder<const unsigned short*>
   {
   public:
      explicit tStringItemAdder(tCaseInsensitiveBasicString& text) noexcept : target(text) {}

      // The status is not looked at. A text that cannot be stored leaves the
      // target empty (nothing may leave this call as an exception: the
      // framework calls it).
      void add(const unsigned short* const& item, tStatus2& status) override;

      tCaseInsensitiveBasicString& target;   // not owned
   };
}
