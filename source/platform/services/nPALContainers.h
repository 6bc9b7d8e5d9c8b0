// Containers on the platform allocator. A failed allocation throws
// std::bad_alloc in the module that changes the container; that module
// catches it (nPAL::attempt) and records -50352.
#pragma once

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
}
