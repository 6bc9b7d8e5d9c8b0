// tStoreParser: turns the JSON text of a configuration store into its
// content. The format is described in docs/store-format.md.
#pragma once

#include <string>
#include <string_view>

#include "platform/tarvex/store/tStoreContent.h"

namespace nTarvex
{
   class tStoreParser
   {
   public:
      // Fills content (which must be empty); false with a message naming the
      // place of the fault when the text is not a valid store. Allocations
      // from the platform allocator may throw std::bad_alloc.
      static bool parse(std::string_view text, tStoreContent& content, std::string& error);
   };
}
