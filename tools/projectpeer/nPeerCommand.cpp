/*
 * Runs one request against a project link from start to finish: parse the arguments, connect, send
 * the URL as UTF-16 bytes under a numeric kind, then put the reply into words. Text for the user
 * is appended to the output string and the outcome is returned as an exit code, so nothing is
 * printed here. Failures to connect or to get a reply arrive in one code variable, while the
 * listener's own verdict arrives in a separate result.
 */
#include "nPeerCommand.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/rpc/tRPCClient.h"
#include "platform/strings/nUnicode.h"
#include "platform/status/tStatus2ExternalForm.h"

namespace nPeerCommand
{
   namespace
   {
      constexpr const char* kListenerName = "nQVSRVR100::tProjectURLSocketListener";
      constexpr uint32_t kReplySize = 1024;

      struct tOptions
      {
         uint32_t kind = 0;
         std::string url;
         std::string host = "127.0.0.1";
         std::string port = "48080";
         uint32_t timeout = 5000;
      };

      // Digits are checked first because strtoul by itself would accept leading blanks and a sign,
      // turning "-1" into a huge number.
      bool parseNumber(const std::string& text, uint32_t& value)
      {
         if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
         value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
         return true;
      }

      // The order is fixed: command, the kind for "send", the URL, then pairs of option and value.
      // For "send 2 URL --port 5000" next moves 1, 2, 3 and then 5. Options before the URL are not
      // recognised, since the word in that place is taken as the URL.
      bool parse(const std::vector<std::string>& arguments, tOptions& options)
      {
         size_t next = 0;
         if (arguments.empty()) return false;
         const std::string& command = arguments[next++];
         if (command == "announce")
         {
            options.kind = 0;
         }
         else if (command == "withdraw")
         {
            options.kind = 1;
         }
         else if (command == "send")
         {
            // The bounds test stands first, so arguments[next++] is evaluated only when the
            // element exists.
            if (next >= arguments.size() || !parseNumber(arguments[next++], options.kind)) return false;
         }
         else
         {
            return false;
         }
         if (next >= arguments.size()) return false;
         options.url = arguments[next++];
         while (next < arguments.size())
         {
            const std::string& option = arguments[next++];
            // Every option takes a value, so a lone word at the end is a mistake whatever it says.
            if (next >= arguments.size()) return false;
            const std::string& value = arguments[next++];
            if (option == "--host")
            {
               options.host = value;
            }
            else if (option == "--port")
            {
               // The port stays text because connect() takes it as a string; its content is not
               // checked at this point.
               options.port = value;
            }
            else if (option == "--timeout")
            {
               if (!parseNumber(value, options.timeout)) return false;
            }
            else
            {
               return false;
            }
         }
         return true;
      }

      // The URL as the listener reads it: UTF-16 units, little-endian.
      std::vector<uint8_t> requestBytes(const std::string& url)
      {
         std::vector<uint8_t> bytes;
         // An empty URL is a possible argument and gives a request with no bytes.
         if (url.empty()) return bytes;
         const auto length = static_cast<int32_t>(url.size());
         // The first call has no output buffer and yields the number of UTF-16 units; the second
         // fills a string of just that size. A count of zero or less leaves the request empty.
         const int32_t units = nPAL::nUnicode::utf8ToUtf16(url.data(), length, nullptr, 0);
         std::u16string wide(static_cast<size_t>(units > 0 ? units : 0), u'\0');
         if (units > 0) nPAL::nUnicode::utf8ToUtf16(url.data(), length, wide.data(), units);
         for (const char16_t unit : wide)
         {
            // Splitting by value and not by memory layout gives the same bytes on any host: U+20AC
            // is sent as AC 20.
            bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
            bytes.push_back(static_cast<uint8_t>(unit >> 8));
         }
         return bytes;
      }

      std::string describeStatus(const nPAL::tStatus2ExternalForm& status)
      {
         std::string text = "status " + std::to_string(status.code) + " (" + status.component + ", " +
                            status.sourceFile + ", line " + std::to_string(status.line) + ")";
         if (!status.description.empty()) text += ": " + status.description;
         if (!status.complete) text += " [cut short]";
         return text;
      }
   }

   const char* usage()
   {
      return "usage: qvpeer announce|withdraw URL [--host H] [--port P] [--timeout MS]\n"
             "       qvpeer send KIND URL [--host H] [--port P] [--timeout MS]\n";
   }

   int run(const std::vector<std::string>& arguments, std::string& output)
   {
      tOptions options;
      if (!parse(arguments, options))
      {
         output += usage();
         return kExitUsage;
      }

      nPAL::tRPCClient client;
      int32_t code = 0;
      client.connect(options.host.c_str(), options.port.c_str(), kListenerName, options.timeout, &code);
      // Negative codes are failures. Zero and positive codes go on to the request.
      if (code < 0)
      {
         output += "cannot reach the project link at " + options.host + ":" + options.port + " (code " +
                   std::to_string(code) + ")\n";
         return kExitNoConnection;
      }

      const std::vector<uint8_t> request = requestBytes(options.url);
      // Zero-filled so that the flag reads as 0, meaning no status, wherever the reply writes
      // nothing.
      std::vector<uint8_t> reply(kReplySize, 0);
      int32_t result = 0;
      client.request(options.kind, request.data(), static_cast<uint32_t>(request.size()), reply.data(), kReplySize,
                     result, options.timeout, &code);
      // This code tells whether the exchange worked. What the listener thought of the request is
      // in result, which means something only after this test.
      if (code < 0)
      {
         output += "no reply (code " + std::to_string(code) + ")\n";
         return kExitNoConnection;
      }

      uint32_t flag = 0;
      // memcpy reads the flag without assuming that the byte buffer is aligned for a uint32_t.
      std::memcpy(&flag, reply.data(), sizeof flag);
      output += "reply: code " + std::to_string(result);
      nPAL::tStatus2ExternalForm status;
      // The first 4 bytes are the flag, leaving 1020 for the status. A status that cannot be read
      // is reported like an absent one, and the exit code is unaffected.
      if (flag == 1 && status.read(reply.data() + 4, reply.size() - 4))
      {
         output += ", " + describeStatus(status) + "\n";
      }
      else
      {
         output += ", no status\n";
      }
      // A positive result is still printed above but counts as done.
      return result < 0 ? kExitReplyError : kExitDone;
   }
}
