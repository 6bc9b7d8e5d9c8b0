// The configuration store file: the input becomes the system store, a
// session of it is opened (which parses it) and every channel of it is read
// back, as the registry's catalogue reads a store.
#include <cstddef>
#include <cstdint>
#include <string>

#include "qvsrvru/tarvex/nTarvexTesting.h"
#include "qvsrvru/tarvex/tStorageSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   const std::string text(reinterpret_cast<const char*>(data), size);
   nTarvex::nTesting::replaceSystemStore(text.c_str());

   tStatus2 status;
   nTarvex::iStorageSession* session = nTarvex::tStorageSessionBuilderAndBroker::getSession(nTarvex::tURL(), status);
   if (session == nullptr) return 0;
   {
      nTarvex::tStorageSessionSpecReaderWithLock reader(session, status);
      nTarvex::tChannelSpecificationVector channels;
      reader.appendAllChannelSpecifications(channels, status);
      for (const nTarvex::tChannelSpecification& channel : channels)
      {
         tStatus2 local;
         channel.getChannelType(local);
         channel.isGlobal(local);
      }
   }
   {
      nTarvex::tStorageSessionReaderWithLock reader(session, status);
      reader.getLastChangeNumber(status);
   }
   tStatus2 release;
   nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, release);
   return 0;
}
