/*
 * Drives the build's vtx-sign tool, at QEL_VTX_SIGN_PATH, as a child process to make a signing key
 * and then to hash and sign a published configuration. Each run's printed output goes to the
 * scratch file key_file_ + ".out", which is removed before and after the run. The constructor
 * reads the public key from keygen's output. Sign needs a constructed publisher, because it signs
 * with the key file made there.
 */
#include "testing/demo/update_publisher.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "testing/demo/demo_installation.h"
#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"

namespace qel::demo {
namespace {

namespace fs = std::filesystem;

constexpr char kKeyLine[] = "UpdateSigningPublicKey=";
constexpr int kToolTimeoutMs = 60000;

// Runs the tool and gives what it printed; raises when it fails.
std::string RunTool(const std::vector<std::string>& arguments, const std::string& output_file) {
  std::vector<std::string> argv{QEL_VTX_SIGN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // A stale file is removed first so that text from an earlier run is never read as this run's
  // output.
  fs::remove(output_file);
  processes::ChildResult result;
  {
    processes::ChildProcess tool(argv, processes::CleanEnvironment(), output_file);
    result = tool.Wait(kToolTimeoutMs);
  }
  const std::string output = files::ReadWholeFile(output_file);
  fs::remove(output_file);
  // The exception carries the subcommand and the tool's own output.
  if (result.exit_status != 0) throw std::runtime_error("vtx-sign " + arguments.front() + " failed: " + output);
  return output;
}

}  // namespace

UpdatePublisher::UpdatePublisher(std::string key_file) : key_file_(std::move(key_file)) {
  const std::string output = RunTool({"keygen", key_file_}, key_file_ + ".out");
  const std::size_t at = output.find(kKeyLine);
  if (at == std::string::npos) throw std::runtime_error("vtx-sign keygen printed no key: " + output);
  // sizeof counts the terminating NUL, so the start is the 23 characters of
  // "UpdateSigningPublicKey=" past the match. The key runs to the first CR or LF; with neither,
  // find_first_of gives npos and substr takes the rest.
  const std::size_t start = at + sizeof kKeyLine - 1;
  public_key_ = output.substr(start, output.find_first_of("\r\n", start) - start);
}

void UpdatePublisher::Sign(const std::string& folder) const {
  // hash must run before sign, so that the signature covers the digests and sizes that hash writes
  // into the configuration.
  const std::string configuration = folder + "/" + kProgramName + ".ini";
  RunTool({"hash", configuration, folder}, key_file_ + ".out");
  RunTool({"sign", configuration, key_file_}, key_file_ + ".out");
}

}  // namespace qel::demo
