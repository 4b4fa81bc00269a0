// The reference support server as a program, for the demo:
//   qel_support_server SETTINGS.ini [--port N] [--log FILE]
// SETTINGS.ini holds, in its [Deployment] section, CryptoPassphrase (or
// CryptoKeyHex), AlertValidationValue and AlertAckText, like the program's
// deployment settings. The secrets are read from that file only, never from
// the command line, so they do not show in the process list, and they are
// never printed. Port 0 (the default) picks a free port; the chosen port is
// printed. Every request received is printed to standard output (and
// appended to the log file) in readable form. SIGINT or SIGTERM stops it.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

#include "alerts/alert_token.h"
#include "platform/error.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "testing/support_server/support_server.h"
#include "utils/deployment_settings.h"
#include "utils/ini_file.h"
#include "utils/text_utils.h"

namespace {

struct Options {
  std::string settings_path;
  int port = 0;
  std::string log_path;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "qel_support_server: " << problem << "\n"
            << "usage: qel_support_server SETTINGS.ini [--port N] [--log FILE]\n";
  std::exit(2);
}

int ParsePort(const std::string& text) {
  try {
    std::size_t used = 0;
    const int port = std::stoi(text, &used);
    if (used == text.size() && port >= 0 && port <= 65535) return port;
  } catch (const std::exception&) {
  }
  Usage("the port must be a number from 0 to 65535");
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options.port = ParsePort(argv[++i]);
    } else if (arg == "--log" && i + 1 < argc) {
      options.log_path = argv[++i];
    } else if (options.settings_path.empty() && !arg.starts_with("--")) {
      options.settings_path = arg;
    } else {
      Usage("unexpected argument " + arg);
    }
  }
  if (options.settings_path.empty()) Usage("the settings file is missing");
  return options;
}

qel::testing::SupportServerSecrets ReadSecrets(const std::string& path) {
  qel::platform::PosixFiles files;
  if (!files.FileExists(path)) throw qel::Exception("The settings file " + path + " does not exist.");
  qel::IniFile ini(files, path);
  qel::DeploymentSettings settings;
  settings.CryptoPassphrase = ini.ReadString("Deployment", "CryptoPassphrase", "");
  settings.CryptoKeyHex = ini.ReadString("Deployment", "CryptoKeyHex", "");
  settings.AlertValidationValue = ini.ReadString("Deployment", "AlertValidationValue", "");
  settings.AlertAckText = ini.ReadString("Deployment", "AlertAckText", "");
  if (settings.AlertValidationValue.empty()) throw qel::Exception("AlertValidationValue is not set in " + path + ".");
  if (settings.AlertAckText.empty()) throw qel::Exception("AlertAckText is not set in " + path + ".");
  return {qel::DeriveCryptoKey(settings), settings.AlertValidationValue, settings.AlertAckText};
}

std::string Describe(const qel::testing::ReceivedPost& post) {
  std::ostringstream out;
  const bool is_alert = post.path.ends_with("/alert");
  out << "POST " << post.path;
  if (is_alert) out << (post.valid ? "  (valid alert)" : "  (INVALID alert: rejected)");
  out << "\n  User-Agent: " << post.user_agent << "\n";
  for (const auto& [name, value] : post.fields) {
    out << "  " << name << ":";
    if (name == "Valid") {
      out << (post.valid ? " accepted" : " rejected") << "\n";
      continue;
    }
    const auto lines = qel::SplitLines(value);
    if (lines.size() <= 1) {
      out << " " << value << "\n";
    } else {
      out << "\n";
      for (const auto& line : lines) out << "    | " << line << "\n";
    }
  }
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  try {
    qel::platform::PosixClock clock;
    qel::testing::SupportServer server(ReadSecrets(options.settings_path), clock);
    std::mutex output_mutex;
    std::ofstream log;
    if (!options.log_path.empty()) log.open(options.log_path, std::ios::app);
    server.SetListener([&](const qel::testing::ReceivedPost& post) {
      const std::string text = Describe(post);
      std::lock_guard lock(output_mutex);
      std::cout << text << std::flush;
      if (log.is_open()) log << text << std::flush;
    });
    const int port = server.Start(options.port);
    std::cout << "qel_support_server listening on " << server.BaseUrl() << "\nport=" << port << "\n" << std::flush;
    int signal_number = 0;
    sigwait(&stop_signals, &signal_number);
    server.Stop();
    std::cout << "qel_support_server stopped\n";
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "qel_support_server: " << error.what() << "\n";
    return 1;
  }
}
