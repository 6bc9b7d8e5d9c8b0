/*
 * Builds one settings structure from defaults, an optional JSON file and the command line, or ends
 * with a text to print or a one-line error. The options are parsed first, into a structure of
 * their own, because they name the file; the file then fills the result, and the options that were
 * really given are copied over it. The password is settled after that, since it has several
 * possible sources. Checks on the merged result come last, so they also apply to values the option
 * parser has not seen.
 */
#include "tGatewaySettings.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "nTopic.h"

namespace nQVGateway
{
   namespace
   {
      // The footer and the refusal of --password spell this name out in their texts, so a new name
      // has to be changed there too.
      constexpr const char* kPasswordVariable = "QVGATEWAY_PASSWORD";

      const char* kFooter =
         "Topics: <prefix>/<channel> carries a channel's value (retained JSON), <prefix>/<channel>/set takes\n"
         "write requests to an output channel, <prefix>/<channel>/error answers those that fail, and\n"
         "<prefix>/status is \"online\" or \"offline\" (the last will). In a channel's level '%', '/', '+',\n"
         "'#' and control characters are written %XX, and a channel named \"status\" is written %73tatus.\n"
         "\n"
         "The broker's password is read from --password-file, from the environment variable\n"
         "QVGATEWAY_PASSWORD or from the settings file (\"password\" or \"passwordFile\"), never from a\n"
         "plain argument: the process list shows every argument to every user.\n"
         "\n"
         "Exit status: 0 after a run or --list, 1 when the library or the broker client cannot start,\n"
         "2 for a bad argument or settings file.";

      // Keeps the trailing slash so that a relative path can be appended as it is:
      // "/etc/qv/gw.json" gives "/etc/qv/", "/gw.json" gives "/", and a bare "gw.json" gives an
      // empty folder, which leaves paths relative to the working directory.
      std::string folderOf(const std::string& path)
      {
         const size_t slash = path.rfind('/');
         return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
      }

      std::string relativeTo(const std::string& folder, const std::string& path)
      {
         // An empty path means not set and has to stay empty; with the folder put in front, an
         // unset cafile would look like a given one and turn TLS on.
         if (path.empty() || path.front() == '/') return path;
         return folder + path;
      }

      // Only adds a warning; loading goes on either way. Mode 0640 or 0604 warns, 0600 does not,
      // and a path that stat cannot examine is passed over silently.
      void warnIfOthersCanRead(const std::string& path, const char* what, std::vector<std::string>& warnings)
      {
         struct stat information{};
         if (::stat(path.c_str(), &information) == 0 && (information.st_mode & (S_IRGRP | S_IROTH)) != 0)
         {
            warnings.push_back(std::string("warning: ") + path + " holds " + what +
                               " and other users can read it (chmod 600 " + path + ")");
         }
      }

      // A missing key counts as success and leaves target as it was, which is how defaults survive
      // a partial file. The library reports a type that does not fit by throwing, for instance a
      // port written as the string "1883"; that becomes an error text and false.
      template <class T>
      bool take(const nlohmann::json& object, const char* key, T& target, const std::string& where, std::string& error)
      {
         const auto found = object.find(key);
         if (found == object.end()) return true;
         try
         {
            target = found->template get<T>();
            return true;
         }
         catch (const nlohmann::json::exception&)
         {
            error = where + ": \"" + key + "\" has the wrong type";
            return false;
         }
      }

      // Reports the first key that is not in the list, so a misspelt name stops the start instead
      // of quietly leaving a default in force. A key that a take call reads must be in the
      // caller's list as well.
      bool onlyKnownKeys(const nlohmann::json& object, std::initializer_list<const char*> keys, const std::string& where,
                         std::string& error)
      {
         for (auto entry = object.begin(); entry != object.end(); ++entry)
         {
            bool known = false;
            for (const char* key : keys) known = known || entry.key() == key;
            if (!known)
            {
               error = where + ": unknown key \"" + entry.key() + "\"";
               return false;
            }
         }
         return true;
      }
   }

   bool readPasswordFile(const std::string& path, std::string& password, std::string& error,
                         std::vector<std::string>& warnings)
   {
      std::ifstream file(path);
      if (!file)
      {
         error = "--password-file: cannot read " + path;
         return false;
      }
      // getline drops the line feed but leaves the carriage return of a file with CRLF line ends,
      // which would otherwise become part of the password. An empty file is read as an empty
      // password, not as an error.
      std::getline(file, password);
      if (!password.empty() && password.back() == '\r') password.pop_back();
      warnIfOthersCanRead(path, "a password", warnings);
      return true;
   }

   // Changes only what the file mentions. On false, settings may already hold some of the file's
   // values, so the caller must not go on with them. The password file's path is handed back
   // separately, since whether it is read depends on the command line and the environment.
   bool loadSettingsFile(const std::string& path, tGatewaySettings& settings, std::string& passwordFile,
                         std::string& error, std::vector<std::string>& warnings)
   {
      std::ifstream file(path);
      if (!file)
      {
         error = "--config: cannot read " + path;
         return false;
      }
      std::stringstream text;
      text << file.rdbuf();
      // With exceptions off, a syntax error gives a discarded value that the next test catches;
      // the last argument lets the file contain comments.
      const nlohmann::json root = nlohmann::json::parse(text.str(), nullptr, false, true);
      if (root.is_discarded() || !root.is_object())
      {
         error = path + ": not a JSON object";
         return false;
      }
      if (!onlyKnownKeys(root,
                         {"broker", "prefix", "qos", "channels", "store", "pollingRate", "refreshInterval",
                          "queueSize"},
                         path, error))
      {
         return false;
      }
      const std::string folder = folderOf(path);
      bool ok = take(root, "prefix", settings.prefix, path, error) && take(root, "qos", settings.qos, path, error) &&
                take(root, "channels", settings.channels, path, error) &&
                take(root, "store", settings.store, path, error) &&
                take(root, "pollingRate", settings.pollingRate, path, error) &&
                take(root, "refreshInterval", settings.refreshInterval, path, error) &&
                take(root, "queueSize", settings.queueSize, path, error);
      if (!ok) return false;
      settings.store = relativeTo(folder, settings.store);

      const auto broker = root.find("broker");
      if (broker == root.end()) return true;
      const std::string where = path + ": broker";
      if (!broker->is_object())
      {
         error = where + " is not an object";
         return false;
      }
      if (!onlyKnownKeys(*broker,
                         {"host", "port", "clientId", "username", "password", "passwordFile", "cafile", "certfile",
                          "keyfile", "keepalive", "reconnectDelayMax"},
                         where, error))
      {
         return false;
      }
      tBrokerSettings& b = settings.broker;
      ok = take(*broker, "host", b.host, where, error) && take(*broker, "port", b.port, where, error) &&
           take(*broker, "clientId", b.clientId, where, error) &&
           take(*broker, "username", b.username, where, error) &&
           take(*broker, "password", b.password, where, error) &&
           take(*broker, "passwordFile", passwordFile, where, error) &&
           take(*broker, "cafile", b.cafile, where, error) && take(*broker, "certfile", b.certfile, where, error) &&
           take(*broker, "keyfile", b.keyfile, where, error) &&
           take(*broker, "keepalive", b.keepalive, where, error) &&
           take(*broker, "reconnectDelayMax", b.reconnectDelayMax, where, error);
      if (!ok) return false;
      // Presence decides, not content: an empty "password" counts as given, and parseSettings then
      // requires a user name too.
      if (broker->contains("password"))
      {
         b.hasPassword = true;
         warnIfOthersCanRead(path, "the broker's password", warnings);
      }
      passwordFile = relativeTo(folder, passwordFile);
      b.cafile = relativeTo(folder, b.cafile);
      b.certfile = relativeTo(folder, b.certfile);
      b.keyfile = relativeTo(folder, b.keyfile);
      return true;
   }

   // The steps depend on their order: parse, answer help and version, load the file, lay the given
   // options over it, settle the password, check. The result in settings is complete only when
   // kRun is returned.
   tParseOutcome parseSettings(int argc, const char* const* argv, tGatewaySettings& settings, std::string& output,
                               std::string& error, std::vector<std::string>& warnings)
   {
      CLI::App app("qvgateway: publishes the acquisition channels on an MQTT broker, and takes writes to the "
                   "output channels from it.",
                   "qvgateway");
      app.footer(kFooter);
      bool version = false;
      std::string config;
      std::string passwordFile;
      std::string plainPassword;
      // Targets of the options, kept apart from settings so that the file can be loaded after
      // parsing without overwriting what the user typed.
      tGatewaySettings cli;

      app.add_flag("--version", version, "Print the version and exit");
      app.add_option("-c,--config", config, "Settings file (JSON; see the manual page)");
      auto* host = app.add_option("--host", cli.broker.host, "Broker host (default localhost)");
      auto* port = app.add_option("--port", cli.broker.port, "Broker port (default 1883)")->check(CLI::Range(1, 65535));
      auto* clientId = app.add_option("--client-id", cli.broker.clientId,
                                      "MQTT client identifier (default qvgateway-<host name>-<process id>)");
      auto* username = app.add_option("--username", cli.broker.username, "User name at the broker");
      auto* passwordFileOption =
         app.add_option("--password-file", passwordFile, "File whose first line is the broker's password");
      // The empty group hides the option from the help. It is declared all the same because the
      // parser would otherwise reject it as unexpected and quote the leftover arguments, the
      // password among them, in its message.
      app.add_option("--password", plainPassword)->group("");   // refused below, never echoed
      auto* cafile = app.add_option("--cafile", cli.broker.cafile,
                                    "CA certificate (PEM) that the broker's certificate must verify against; "
                                    "turns TLS on");
      auto* certfile = app.add_option("--certfile", cli.broker.certfile, "The gateway's client certificate (PEM)");
      auto* keyfile = app.add_option("--keyfile", cli.broker.keyfile, "The key of the client certificate (PEM)");
      auto* keepalive =
         app.add_option("--keepalive", cli.broker.keepalive, "Keep-alive interval in seconds (default 30)")
            ->check(CLI::Range(5, 65535));
      auto* reconnect = app.add_option("--reconnect-max", cli.broker.reconnectDelayMax,
                                       "Longest wait between reconnection attempts, seconds (default 30)")
                           ->check(CLI::Range(1, 3600));
      auto* prefix = app.add_option("--prefix", cli.prefix, "Topic prefix (default qvsrvru)");
      auto* qos = app.add_option("--qos", cli.qos, "QoS of published messages and of the subscription (default 1)")
                     ->check(CLI::Range(0, 2));
      auto* channels = app.add_option("--channel", cli.channels,
                                      "A channel to publish (repeatable; default every channel of the store "
                                      "and of the loaded projects)");
      auto* store = app.add_option("--store", cli.store, "System configuration store file");
      auto* rate = app.add_option("--rate", cli.pollingRate, "Polling rate of the inputs in Hz")
                      ->check(CLI::Range(0.001, 1000.0));
      auto* refresh = app.add_option("--refresh", cli.refreshInterval,
                                     "Seconds between looks for channels that came or went (default 5)")
                         ->check(CLI::Range(0.05, 3600.0));
      auto* queue = app.add_option("--queue", cli.queueSize,
                                   "Value changes held for a slow broker before older ones are dropped "
                                   "(default 10000)")
                       ->check(CLI::Range(size_t{1}, size_t{10000000}));
      // This and --list write straight into settings: the file has no key for them, so there is
      // nothing to merge.
      app.add_option("--seconds", settings.seconds, "Stop after this many seconds (default: at SIGINT or SIGTERM)")
         ->check(CLI::Range(0.0, 1e9));
      app.add_flag("--list", settings.listOnly, "Print the channels and their topics, then exit without a broker");

      try
      {
         // The help request is an exception derived from ParseError too, so its handler has to
         // stand before the general one, or --help would end as a usage error.
         app.parse(argc, argv);
      }
      catch (const CLI::CallForHelp&)
      {
         output = app.help();
         return tParseOutcome::kExitSuccess;
      }
      catch (const CLI::ParseError& e)
      {
         error = e.what();
         return tParseOutcome::kUsageError;
      }
      if (version)
      {
         output = std::string("qvgateway ") + QV_PROJECT_VERSION + "\n";
         return tParseOutcome::kExitSuccess;
      }
      if (app.count("--password") != 0)
      {
         error = "--password: a password on the command line is visible to every user; use --password-file or "
                 "the environment variable QVGATEWAY_PASSWORD";
         return tParseOutcome::kUsageError;
      }

      std::string filePasswordFile;
      if (!config.empty() && !loadSettingsFile(config, settings, filePasswordFile, error, warnings))
      {
         return tParseOutcome::kUsageError;
      }
      // Goes by whether the option was given, not by its value: with port 8883 in the file, an
      // explicit --port 1883 wins although it equals the default. The name is legal because
      // override has its special meaning only in class and member function declarations.
      auto override = [](const CLI::Option* option, auto& target, const auto& value) {
         if (option->count() != 0) target = value;
      };
      override(host, settings.broker.host, cli.broker.host);
      override(port, settings.broker.port, cli.broker.port);
      override(clientId, settings.broker.clientId, cli.broker.clientId);
      override(username, settings.broker.username, cli.broker.username);
      override(cafile, settings.broker.cafile, cli.broker.cafile);
      override(certfile, settings.broker.certfile, cli.broker.certfile);
      override(keyfile, settings.broker.keyfile, cli.broker.keyfile);
      override(keepalive, settings.broker.keepalive, cli.broker.keepalive);
      override(reconnect, settings.broker.reconnectDelayMax, cli.broker.reconnectDelayMax);
      override(prefix, settings.prefix, cli.prefix);
      override(qos, settings.qos, cli.qos);
      // Replaces the file's list as a whole; the two lists are not joined.
      override(channels, settings.channels, cli.channels);
      override(store, settings.store, cli.store);
      override(rate, settings.pollingRate, cli.pollingRate);
      override(refresh, settings.refreshInterval, cli.refreshInterval);
      override(queue, settings.queueSize, cli.queueSize);

      // The password: the command line's file, the environment, the settings
      // file's password file, the settings file's password.
      const char* environment = std::getenv(kPasswordVariable);
      // With the variable set and "passwordFile" in the settings file, the second half is false
      // and the environment is used; with --password-file given, the variable does not matter. A
      // variable that is set but empty still counts, as an empty password. When neither branch
      // applies, the file's own "password" stays in place.
      if (passwordFileOption->count() != 0 || (environment == nullptr && !filePasswordFile.empty()))
      {
         const std::string& file = passwordFileOption->count() != 0 ? passwordFile : filePasswordFile;
         if (!readPasswordFile(file, settings.broker.password, error, warnings)) return tParseOutcome::kUsageError;
         settings.broker.hasPassword = true;
      }
      else if (environment != nullptr)
      {
         settings.broker.password = environment;
         settings.broker.hasPassword = true;
      }
      // MQTT 3.1.1 does not allow a password without a user name, so this is reported here before
      // a connection is tried.
      if (settings.broker.hasPassword && settings.broker.username.empty())
      {
         error = "--username: a password is given but no user name";
         return tParseOutcome::kUsageError;
      }

      // The options' own range checks do not cover values from the settings file, so a "qos" of 3
      // there gets this far and is refused here.
      if (settings.qos < 0 || settings.qos > 2)
      {
         error = "qos: " + std::to_string(settings.qos) + " is not 0, 1 or 2";
         return tParseOutcome::kUsageError;
      }
      if (settings.broker.port < 1 || settings.broker.port > 65535)
      {
         error = "port: " + std::to_string(settings.broker.port) + " is not a port number";
         return tParseOutcome::kUsageError;
      }
      if (settings.refreshInterval < 0.05 || settings.queueSize < 1)
      {
         error = "refreshInterval, queueSize: at least 0.05 s and 1 entry";
         return tParseOutcome::kUsageError;
      }
      if (settings.broker.certfile.empty() != settings.broker.keyfile.empty())
      {
         error = "--certfile, --keyfile: a client certificate needs its key, and a key its certificate";
         return tParseOutcome::kUsageError;
      }
      // Testing certfile alone is enough, as the check before has made sure that a key is set
      // exactly when a certificate is.
      if (!settings.broker.certfile.empty() && settings.broker.cafile.empty())
      {
         error = "--certfile: a client certificate is used over TLS only; give the broker's CA with --cafile";
         return tParseOutcome::kUsageError;
      }
      std::string reason;
      if (!nTopic::normalisePrefix(settings.prefix, reason))
      {
         error = "--prefix: " + reason;
         return tParseOutcome::kUsageError;
      }
      return tParseOutcome::kRun;
   }
}
