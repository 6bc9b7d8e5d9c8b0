/*
 * Sends one project request to the listener and turns the reply into a line of text and an exit
 * code. send connects, encodes the URL with requestBytes, and waits for a reply that holds a
 * 32-bit flag followed, when the flag is 1, by a serialized status. That status is only reported;
 * the exit code comes from the request's separate result.
 */
#include "nProjectCommand.h"

#include <cstring>
#include <vector>

#include "nStatusText.h"
#include "nText.h"
#include "platform/rpc/tRPCClient.h"
#include "platform/status/tStatus2ExternalForm.h"

namespace nQVIO::nProjectCommand
{
   namespace
   {
      constexpr const char* kListenerName = "nQVSRVR100::tProjectURLSocketListener";
      constexpr uint32_t kReplySize = 1024;

      // The URL as the listener reads it: UTF-16 units, little-endian.
      std::vector<uint8_t> requestBytes(const std::string& url)
      {
         std::vector<uint8_t> bytes;
         // Low byte first whatever the host's byte order: "A" (0x0041) becomes 41 00, and a
         // character outside the basic plane takes two units, so four bytes. No terminator or
         // length is appended.
         for (const char16_t unit : nQVTool::nText::toUTF16(url))
         {
            bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
         }
         return bytes;
      }

      // The reply's status, recorded again here so that the library can
      // describe it as it describes its own.
      std::string describe(const nPAL::tStatus2ExternalForm& external)
      {
         tStatus2 status;
         status.setCode(external.code, external.component.c_str(), external.sourceFile.c_str(), external.line,
                        external.description.c_str());
         std::string text = nQVTool::nStatusText::oneLine(status);
         if (!external.complete) text += " [cut short]";
         return text;
      }
   }

   int send(const tRequest& request, std::string& output)
   {
      const std::string port = std::to_string(request.port);
      nPAL::tRPCClient client;
      int32_t code = 0;
      client.connect(request.host.c_str(), port.c_str(), kListenerName, request.timeoutMilliseconds, &code);
      if (code < 0)
      {
         output += "cannot reach the project link at " + request.host + ":" + port + " (code " +
                   std::to_string(code) + ")\n";
         return kExitNoConnection;
      }

      const std::vector<uint8_t> body = requestBytes(request.url);
      // Zero-filled, so that if the reply leaves the first four bytes untouched, the flag below
      // reads 0 and no status is parsed.
      std::vector<uint8_t> reply(kReplySize, 0);
      int32_t result = 0;
      client.request(request.kind, body.data(), static_cast<uint32_t>(body.size()), reply.data(), kReplySize, result,
                     request.timeoutMilliseconds, &code);
      if (code < 0)
      {
         output += "no reply (code " + std::to_string(code) + ")\n";
         return kExitNoConnection;
      }

      uint32_t flag = 0;
      // Copied rather than read through a cast pointer, because the byte buffer gives no promise
      // of type or alignment. The flag is taken in the host's byte order.
      std::memcpy(&flag, reply.data(), sizeof flag);
      output += "reply: code " + std::to_string(result);
      nPAL::tStatus2ExternalForm status;
      // The status starts after the four flag bytes, which leaves 1020 of the 1024 for it. If it
      // cannot be parsed, the report says "no status", as it does without the flag.
      if (flag == 1 && status.read(reply.data() + 4, reply.size() - 4))
      {
         output += ", " + describe(status) + "\n";
      }
      else
      {
         output += ", no status\n";
      }
      // Only a negative result counts as an error; a positive one still exits with 0.
      return result < 0 ? kExitReplyError : kExitDone;
   }
}
