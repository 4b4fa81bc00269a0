#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "configuration/signed_rules.h"

namespace qel {

namespace platform {
class Clock;
class Files;
class InputFile;
class PinnedFile;
}  // namespace platform

// The checks of a signed update: the server configuration's signature and
// rules, and every listed file's size and digest. It is given what it
// needs and keeps no other state: the deployment's UpdateSigningPublicKey
// (empty: updates are not signed), the files, the clock, a fetch for the
// signature file and the log.
//
// Refusals read after "configuration file " in the engine's messages, as
// the configuration's other refusals do. `files` and `clock` must outlive
// the object.
class SignedUpdateVerifier {
 public:
  // Downloads `url` to `path`; false when the download reported failure,
  // and raises qel::Exception with the download's error.
  using Fetch = std::function<bool(const std::string& url, const std::string& path)>;
  using Log = std::function<void(const std::string& line)>;

  SignedUpdateVerifier(std::string public_key_setting, platform::Files& files, platform::Clock& clock, Fetch fetch,
                       Log log);
  SignedUpdateVerifier(const SignedUpdateVerifier&) = delete;
  SignedUpdateVerifier& operator=(const SignedUpdateVerifier&) = delete;

  // Whether updates are signed: the deployment sets a key.
  bool Enabled() const { return !public_key_setting_.empty(); }

  // What an installation has kept of earlier signed configurations: the
  // local INI's SIGNEDMANIFESTVERSION line's value, nullopt when it has none.
  using KeptVersion = std::optional<std::string>;

  // For an unsigned deployment: why a configuration is refused, or empty.
  // An installation that verified its updates before refuses every one
  // while no key is set.
  static std::string UnsignedRefusal(const KeptVersion& kept);

  // The verdict on `configuration`, the exact bytes fetched from `source`
  // as `configuration_name`. Fetches the signature file (source + ".sig")
  // into `signature_path` (the caller removes it), verifies it under the
  // key, then checks the rules (CheckSignedConfiguration) against `kept`.
  // A kept version that is not a whole number refuses everything. Logs the
  // signature's download and, when accepted, the version.
  configuration::ManifestVerdict CheckConfiguration(const std::string& configuration, const std::string& source,
                                                    const std::string& signature_path,
                                                    const std::string& configuration_name, const KeptVersion& kept);

  // Why `file` (of `expected` size and digest) is not the listed file, in
  // a form that reads after the file's name and "failed verification: ";
  // empty when it is, after a log line that says so. Reads it in blocks.
  std::string ContentProblem(platform::InputFile& file, const std::string& file_name,
                             const configuration::ExpectedFile& expected);

 private:
  std::string SignatureProblem(const std::string& configuration, const std::string& source,
                               const std::string& signature_path);

  std::string public_key_setting_;
  platform::Files& files_;
  platform::Clock& clock_;
  Fetch fetch_;
  Log log_;
};

// The local INI key of the highest MANIFESTVERSION the installation has
// accepted.
inline constexpr char kSignedManifestVersionKey[] = "SIGNEDMANIFESTVERSION";

}  // namespace qel
