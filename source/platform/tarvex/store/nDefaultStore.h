// The system store compiled into the framework, used when no store file is
// configured (docs/examples/default-store.json is the same text).
#pragma once

#include <string_view>

namespace nTarvex::nDefaultStore
{
   std::string_view text() noexcept;
}
