// Containers on the platform allocator. A failed allocation throws
// std::bad_alloc in the module that changes the container; that module
// catches it (nPAL::attempt) and records -50352.
#pragma once

#include <algorithm>
#include <cstddef>
#include <list>
#include <map>
#include <set>
#include <vector>

#include "platform/services/nPALMemory.h"

namespace nPAL
{
   template <class T>
   using tVector = std::vector<T, tAllocator<T>>;

   template <class T>
   using tList = std::list<T, tAllocator<T>>;

   template <class T, class Less = std::less<T>>
   using tSet = std::set<T, Less, tAllocator<T>>;

   template <class K, class V, class Less = std::less<K>>
   using tMap = std::map<K, V, Less, tAllocator<std::pair<const K, V>>>;

   // Room for `count` elements, at least doubling when it grows, so that a
   // list that gains a few elements at a time is not copied each time. May
   // throw std::bad_alloc, as reserve does.
   template <class tList>
   void reserveGrowing(tList& list, size_t count)
   {
      if (list.capacity() < count) list.reserve(std::max(count, 2 * list.capacity()));
   }
}
