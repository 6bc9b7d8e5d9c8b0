/*
 * Holds the address of a configuration store and decides whether it names a local one. The default
 * URL counts as local without being parsed.
 */
#include "qvsrvru/tarvex/tStorageSession.h"

#include "platform/tarvex/nFileURL.h"
#include "platform/tarvex/nTarvexInternal.h"

namespace nTarvex
{
   tURL::tURL() noexcept = default;

   tURL::tURL(const tCaseInsensitiveBasicString& text) : _text(text) {}

   bool tURL::namesLocalStore(tStatus2& status) const noexcept
   {
      if (status.isFatal()) return false;
      if (isDefault()) return true;
      bool local = false;
      std::string path;
      std::string problem;
      if (!guardAllocation(status, [&] { local = nFileURL::localPath(_text, path, problem); })) return false;
      if (!local)
      {
         // The problem text completes the sentence begun by the message, so it has to read as a
         // predicate after the URL.
         TARVEX_RECORDF(status, kStatusStoreURLNotLocal, "The store URL '%s' %s.", tShortUTF8(_text.units()).c_str(),
                        problem.c_str());
      }
      return local;
   }
}
