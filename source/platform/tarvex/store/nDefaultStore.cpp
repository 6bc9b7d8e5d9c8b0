/*
 * Returns the compiled-in store text as a view, without copying it or including the array's last
 * byte.
 */
#include "platform/tarvex/store/nDefaultStore.h"

namespace nTarvex::nDefaultStore
{
   namespace
   {
      // Generated at configure time from store/defaultSystemStore.json.
#include "tDefaultStoreText.inc"
   }

   std::string_view text() noexcept
   {
      return std::string_view(kDefaultStoreText, sizeof kDefaultStoreText - 1);
   }
}
