// The subcommands of qvio that use the library; main parses the command
// line and calls one of them. Each returns the tool's exit code: 0 on
// success, 1 when the library or a channel fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nQVIO::nCommands
{
   inline constexpr int kExitFailed = 1;

   struct tReadOptions
   {
      std::vector<std::string> channels;
      std::vector<std::string> writes;   // NAME=VALUE, written first
      double timeout = 10.0;             // seconds an input may take to join its task
   };

   struct tWatchOptions
   {
      std::vector<std::string> channels;   // empty: every analog input of the store
      std::vector<std::string> writes;     // NAME=VALUE, written first
      double seconds = -1.0;               // < 0: until interrupted
      double rate = -1.0;                  // < 0: the configured polling rate
   };

   int list(const std::string& store, bool json);
   int read(const std::string& store, const tReadOptions& options);
   int write(const std::string& store, const std::string& channel, const std::vector<std::string>& values, bool lines);
   int watch(const std::string& store, const tWatchOptions& options);
   // Describes status codes without loading a store.
   int describe(const std::vector<int32_t>& codes);
}
