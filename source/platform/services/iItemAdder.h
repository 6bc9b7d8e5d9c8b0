// iItemAdder<T>: the platform's interface for handing a sequence of values to
// a receiver one at a time (for example the description text of a status).
#pragma once

#include "qvsrvru/tStatus2.h"

namespace nPAL
{
   template <class T>
   class iItemAdder
   {
   public:
      virtual ~iItemAdder() = default;
      virtual void add(const T& item, tStatus2& status) = 0;
   };
}
