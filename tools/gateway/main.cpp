// qvgateway: publishes the acquisition channels of the library on an MQTT
// broker and writes the output channels that clients ask it to. See
// README.md beside this file and the manual page (qvgateway --help).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <mosquitto.h>

#include "qvsrvru/tarvex/nTarvexSettings.h"
#include "tGateway.h"
#include "tGatewaySettings.h"

namespace
{
   volatile std::sig_atomic_t gStop = 0;

   extern "C" void onStopSignal(int)
   {
      gStop = 1;
   }
}

int main(int argc, char** argv)
{
   nQVGateway::tGatewaySettings settings;
   std::string output;
   std::string error;
   std::vector<std::string> warnings;
   switch (nQVGateway::parseSettings(argc, argv, settings, output, error, warnings))
   {
      case nQVGateway::tParseOutcome::kExitSuccess:
         std::fputs(output.c_str(), stdout);
         return 0;
      case nQVGateway::tParseOutcome::kUsageError:
         std::fprintf(stderr, "qvgateway: %s\n", error.c_str());
         return 2;
      case nQVGateway::tParseOutcome::kRun:
         break;
   }
   for (const std::string& warning : warnings) std::fprintf(stderr, "qvgateway: %s\n", warning.c_str());
   if (!settings.store.empty()) nTarvex::nSettings::setSystemStorePath(settings.store.c_str());

   nQVGateway::tGateway gateway(settings);
   if (settings.listOnly) return gateway.list();

   std::signal(SIGINT, onStopSignal);
   std::signal(SIGTERM, onStopSignal);
   std::signal(SIGPIPE, SIG_IGN);
   mosquitto_lib_init();
   const int exitCode = gateway.run(gStop);
   mosquitto_lib_cleanup();
   return exitCode;
}
