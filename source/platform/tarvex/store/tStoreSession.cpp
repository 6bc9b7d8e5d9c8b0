#include "platform/tarvex/store/tStoreSession.h"

namespace nTarvex
{
   tStoreSession::~tStoreSession()
   {
      tStatus2 local;
      nPAL::syncClose(_lock, local);
      delete _content;
   }
}
