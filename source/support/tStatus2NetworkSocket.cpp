/*
 * Answers one request in three steps: an incoming code becomes a status, the handler works on that
 * status, and the outcome goes back twice, as the error code and as reply bytes. The bytes pass
 * through a chain of writers on the stack, from the status down to an array that ends with the
 * reply area.
 */
#include "support/tStatus2NetworkSocket.h"

#include <cstring>

#include "platform/rpc/tSafeObjectWriter.h"
#include "support/tArrayWriter.h"
#include "support/tDataWriter.h"
#include "support/tVirtualDataWriter.h"

namespace nQVSRVR100
{
   namespace
   {
      constexpr uint32_t kFlagSize = 4;

      void putFlag(uint8_t* reply, uint32_t flag) noexcept
      {
         std::memcpy(reply, &flag, sizeof flag);   // the platform's byte order
      }
   }

   void tStatus2NetworkSocket::processRequest(const uint8_t* request, uint32_t requestLength,
                                              uint32_t connectionIdentifier, uint32_t requestSequence,
                                              const char* peerAddress, uint32_t peerPort, uint32_t requestKind,
                                              uint32_t protocolVersion, uint8_t* reply, uint32_t replySize,
                                              int32_t& errorCode)
   {
      tStatus2 status;
      if (errorCode != 0) status.setCode(errorCode, "qvsrvru", "tStatus2NetworkSocket", __LINE__);
      // An error of the server: no handling, no reply, the code as it was.
      if (status.isFatal()) return;

      handleRequest(request, requestLength, connectionIdentifier, requestSequence, peerAddress, peerPort, requestKind,
                    protocolVersion, status);
      errorCode = status.getCode();
      writeReply(status, reply, replySize);
   }

   void tStatus2NetworkSocket::writeReply(const tStatus2& status, uint8_t* reply, uint32_t replySize) noexcept
   {
      if (reply == nullptr || replySize < kFlagSize) return;
      // The flag stays 0 until the form is written, so a status without one, or a write that ends
      // in an error, announces nothing to the reader.
      putFlag(reply, 0);
      if (!status.hasExternalForm()) return;

      // The form starts behind the flag: a 64-byte area leaves it 60 bytes, a 4-byte area none.
      tArrayWriter<unsigned char> array(reply + kFlagSize, replySize - kFlagSize);
      tDataWriter<tArrayWriter<unsigned char>> data(array);
      tVirtualDataWriter<tDataWriter<tArrayWriter<unsigned char>>> virtualWriter(data);
      nPAL::tSafeObjectWriter writer(virtualWriter);
      int32_t writeCode = 0;
      status.writeExternal(writer, writeCode);
      // A form cut short by the end of the area (a warning) still counts.
      if (writeCode >= 0) putFlag(reply, 1);
   }
}
