#include "qvsrvru/tarvex/tStorageSession.h"

namespace nTarvex
{
   tURL::tURL() noexcept = default;

   tURL::tURL(const tCaseInsensitiveBasicString& text) : _text(text) {}
}
