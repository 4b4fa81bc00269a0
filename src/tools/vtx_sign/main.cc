// vtx-sign: the tool that prepares signed updates. Argument handling and
// usage; the commands are in commands.h.
#include <iostream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tools/vtx_sign/commands.h"

namespace {

// Exit statuses as listed at the end of kUsage; success returns 0.
constexpr int kFailed = 1;
constexpr int kUsageError = 2;

// Printed whole for --help and after every usage error.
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
  vtx-sign patch INI FOLDER EARLIER_FOLDER
      For every entry n of INI whose file FOLDER/<FILEnNAME> has an earlier
      version EARLIER_FOLDER/<FILEnNAME>, writes a binary patch from that
      version into FOLDER (<FILEnNAME>.<digits>.patch; publish it with the
      files) and adds FILEnPATCHCOUNT and FILEnPATCHkFROM, ...NAME, ...SHA256
      and ...SIZE to INI. Updaters whose copy is that earlier version fetch
      the patch in place of the file. Run hash before sign as usual.
  vtx-sign stage INI NAME --rollout P
      Offers the release of the listed file NAME to P percent (0 to 100) of
      the installations: sets its FILEnROLLOUT=P, an existing line in place,
      a missing one after FILEnNAME. Raise P in later steps to widen the
      roll-out, or lower it to halt the release; 100 offers it to all.
      Signed updates: raise MANIFESTVERSION and sign INI again afterwards.
  vtx-sign --help

Exit status: 0 done, 1 failed, 2 usage error.
)";

// Prints the problem and then the full usage on standard error.
int UsageError(const std::string& problem) {
  std::cerr << "vtx-sign: " << problem << "\n" << kUsage;
  return kUsageError;
}

// stage INI NAME --rollout P
int RunStage(const std::vector<std::string>& args) {
  // args[0] is the command itself, so the five items are stage, INI, NAME, --rollout and P, and
  // the flag must be in that place.
  if (args.size() != 5 || args[3] != "--rollout") return UsageError("stage takes INI NAME --rollout P");
  qel::vtx_sign::Stage(args[1], args[2], args[4], std::cout);
  return 0;
}

// patch INI FOLDER EARLIER_FOLDER
int RunPatch(const std::vector<std::string>& args) {
  // Four items: patch, INI, FOLDER and EARLIER_FOLDER.
  if (args.size() != 4) return UsageError("patch takes INI FOLDER EARLIER_FOLDER");
  qel::vtx_sign::Patch(args[1], args[2], args[3], std::cout);
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // Giving no arguments at all is a usage error, with status 2.
  if (args.empty()) return UsageError("no command given");
  const std::string& command = args[0];
  // Help goes to standard output with status 0, unlike a usage error.
  if (command == "--help" || command == "-h") {
    std::cout << kUsage;
    return 0;
  }
  // stage and patch check their own argument counts, so they are dispatched before the shared
  // count check.
  if (command == "stage") return RunStage(args);
  if (command == "patch") return RunPatch(args);
  const bool known = command == "keygen" || command == "hash" || command == "sign";
  if (!known) return UsageError("unknown command: " + command);
  // Counts include the command: keygen PRIVATE_KEY_FILE is 2, while hash INI FOLDER and sign INI
  // PRIVATE_KEY_FILE are 3.
  const std::size_t wanted = command == "keygen" ? 2 : 3;
  if (args.size() != wanted) return UsageError("wrong number of arguments for " + command);
  if (command == "keygen") {
    qel::vtx_sign::Keygen(args[1], std::cout);
  } else if (command == "hash") {
    qel::vtx_sign::Hash(args[1], args[2], std::cout);
  } else {
    qel::vtx_sign::Sign(args[1], args[2], std::cout);
  }
  // Reached only after the command has finished without throwing.
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // argv[0], the program's own name, is left out, so args[0] is the command.
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception& error) {
    // Any std::exception a command throws ends the run with status 1 and its message on standard
    // error; usage errors return 2 without throwing.
    std::cerr << "vtx-sign: " << error.what() << "\n";
    return kFailed;
  }
}
