/*
 * Keeps a recursive pthread mutex in the object's own byte storage, set up by initialize, which
 * must come before enter and leave because those do not test the flag.
 */
#include "platform/services/tCriticalSection.h"

#include <pthread.h>

namespace nPAL
{
   static_assert(sizeof(pthread_mutex_t) <= 64, "tCriticalSection storage too small");

   namespace
   {
      pthread_mutex_t* mutexOf(unsigned char* storage) noexcept
      {
         return reinterpret_cast<pthread_mutex_t*>(storage);
      }
   }

   void tCriticalSection::initialize() noexcept
   {
      if (_initialized) return;
      pthread_mutexattr_t attributes;
      pthread_mutexattr_init(&attributes);
      // Recursive, so the owning thread can enter again without deadlock; it must leave as many
      // times as it entered.
      pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
      pthread_mutex_init(mutexOf(_storage), &attributes);
      pthread_mutexattr_destroy(&attributes);
      _initialized = true;
   }

   void tCriticalSection::destroy() noexcept
   {
      if (!_initialized) return;
      pthread_mutex_destroy(mutexOf(_storage));
      _initialized = false;
   }

   void tCriticalSection::enter() noexcept
   {
      pthread_mutex_lock(mutexOf(_storage));
   }

   void tCriticalSection::leave() noexcept
   {
      pthread_mutex_unlock(mutexOf(_storage));
   }
}
