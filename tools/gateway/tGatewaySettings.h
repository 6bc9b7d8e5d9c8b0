// The gateway's settings: a JSON settings file (--config) and the command
// line, whose options win over the file's keys. The broker's password comes
// from a file (--password-file, or the settings file's "passwordFile" or
// "password") or from the environment variable QVGATEWAY_PASSWORD, never from
// a plain argument, which every user could read in the process list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nQVGateway
{
   struct tBrokerSettings
   {
      std::string host = "localhost";
      int port = 1883;
      std::string clientId;   // empty: "qvgateway-<host name>-<process id>"
      std::string username;
      std::string password;   // never printed
      bool hasPassword = false;
      std::string cafile;     // given: TLS, the broker's certificate verified against it
      std::string certfile;   // the gateway's own certificate and key, for brokers that ask for one
      std::string keyfile;
      int keepalive = 30;
      int reconnectDelayMax = 30;   // seconds; the delay starts at 1 s and doubles up to this
   };

   struct tGatewaySettings
   {
      tBrokerSettings broker;
      std::string prefix = "qvsrvru";
      int qos = 1;
      std::vector<std::string> channels;   // empty: every channel of the catalogues
      std::string store;                   // empty: the framework's configured store
      double pollingRate = -1.0;           // < 0: as configured
      double refreshInterval = 5.0;        // seconds between looks at the catalogues
      size_t queueSize = 10000;
      double seconds = -1.0;               // < 0: until SIGINT or SIGTERM
      bool listOnly = false;
   };

   enum class tParseOutcome
   {
      kRun,
      kExitSuccess,   // --help or --version was printed
      kUsageError,    // error holds one line naming the argument
   };

   // Parses the command line and the settings file it names; warnings (a
   // password in a file other users can read) go to warnings, one line each.
   tParseOutcome parseSettings(int argc, const char* const* argv, tGatewaySettings& settings, std::string& output,
                               std::string& error, std::vector<std::string>& warnings);

   // Reads the settings file's keys into settings (paths in it are relative
   // to its folder); false with a message naming the file and the key.
   bool loadSettingsFile(const std::string& path, tGatewaySettings& settings, std::string& passwordFile,
                         std::string& error, std::vector<std::string>& warnings);

   // The first line of a password file, without its line end.
   bool readPasswordFile(const std::string& path, std::string& password, std::string& error,
                         std::vector<std::string>& warnings);
}
