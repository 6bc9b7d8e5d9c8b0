/*
 * Stores the incoming text in the caller's string, or empties it on failure.
 */
#include "qvsrvr/registry/tStringItemAdder.h"

namespace nQVSRVR100
{
   void tStringItemAdder::add(const unsigned short* const& item, tStatus2&)
   {
      if (!nPAL::attempt([&] { target = tCaseInsensitiveBasicString::fromUnsignedShort(item); })) target.clear();
   }
}
