/*
 * Opens a session on the configuration store, copies each channel's name and units into a map as
 * UTF-8, then releases the session. A session that cannot be opened gives an empty map.
 */
#include "nChannelUnits.h"

#include "nText.h"
#include "qvsrvru/tarvex/tStorageSession.h"

namespace nQVMonitor::nChannelUnits
{
   std::map<std::string, std::string> readFromSystemStore()
   {
      std::map<std::string, std::string> units;
      try
      {
         tStatus2 status;
         nTarvex::iStorageSession* session =
            nTarvex::tStorageSessionBuilderAndBroker::getSession(nTarvex::tURL(), status);
         if (session == nullptr || status.isFatal()) return units;
         {
            // The inner scope destroys the reader, which was built on the session, before the
            // session is released.
            nTarvex::tChannelSpecificationVector specifications;
            nTarvex::tStorageSessionSpecReaderWithLock reader(session, status);
            reader.appendAllChannelSpecifications(specifications, status);
            for (const nTarvex::tChannelSpecification& specification : specifications)
            {
               // If a name occurs twice, the later specification wins.
               units[nText::toUTF8(std::u16string(specification.getNameRef().units()))] =
                  nText::toUTF8(std::u16string(specification.getUnitsRef().units()));
            }
         }
         tStatus2 releaseStatus;
         nTarvex::tStorageSessionBuilderAndBroker::releaseSession(session, releaseStatus);
      }
      catch (const std::bad_alloc&)
      {
         // Units are a courtesy; without memory the values print without them.
      }
      return units;
   }
}
