// vtx-sign: the tool that prepares signed updates. Argument handling and
// usage; the commands are in commands.h.
#include <iostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tools/vtx_sign/commands.h"

namespace {

constexpr int kFailed = 1;
constexpr int kUsageError = 2;

constexpr char kUsage[] = R"(usage:
  vtx-sign keygen PRIVATE_KEY_FILE
      Makes a new Ed25519 signing key and writes it (PEM, readable by you
      only) to PRIVATE_KEY_FILE, which must not exist yet. Prints the public
      key as the line
        UpdateSigningPublicKey=<Base64 of the 32-byte public key>
      to paste into the [Deployment] section of the deployment settings.
  vtx-sign hash INI FOLDER
      For every entry n of the configuration file INI (FILECOUNT entries),
      reads FOLDER/<FILEnNAME> and sets FILEnSHA256 (hex) and FILEnSIZE
      (bytes): an existing line in place, a missing one after FILEnNAME.
      Every other line of INI stays as it is.
  vtx-sign sign INI PRIVATE_KEY_FILE
      Checks INI as the updater will (the FOUNDIT marker, MANIFESTVERSION,
      EXPIRES when given, a digest for every entry) and writes the Base64
      of its Ed25519 signature to INI.sig. Publish INI.sig beside INI, and
      raise MANIFESTVERSION with every published configuration.
  vtx-sign --help

Exit status: 0 done, 1 failed, 2 usage error.
)";

int UsageError(const std::string& problem) {
  std::cerr << "vtx-sign: " << problem << "\n" << kUsage;
  return kUsageError;
}

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  const bool known = command == "keygen" || command == "hash" || command == "sign";
  if (!known) return UsageError("unknown command: " + command);
  const std::size_t wanted = command == "keygen" ? 2 : 3;
  if (args.size() != wanted) return UsageError("wrong number of arguments for " + command);
  if (command == "keygen") {
    qel::vtx_sign::Keygen(args[1], std::cout);
  } else if (command == "hash") {
    qel::vtx_sign::Hash(args[1], args[2], std::cout);
  } else {
    qel::vtx_sign::Sign(args[1], args[2], std::cout);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    std::cerr << "vtx-sign: " << error.what() << "\n";
    return kFailed;
  }
}
