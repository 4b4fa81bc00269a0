/*
 * Checks a signed update: a configuration's detached signature and rollback rules, and each listed
 * file's size and SHA-256. It holds only what it was built with (the key setting, the file and
 * clock references, the signature fetch and the log), so its calls share no state and need no
 * order. CheckConfiguration fetches the signature and verifies it over the given bytes. It then
 * parses those bytes and applies the signed rules against the kept version.
 */
#include "engine/signed_update_verifier.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "signing/sha256.h"
#include "signing/signature.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

// Files are hashed 65536 bytes at a time: a 150000-byte file is read at offsets 0, 65536 and
// 131072, and the last block holds at most 18928 bytes.
constexpr std::size_t kDigestBlockBytes = 1 << 16;
constexpr char kSignatureDoesNotVerify[] = "signature does not verify: ";

}  // namespace

SignedUpdateVerifier::SignedUpdateVerifier(std::string public_key_setting, platform::Files& files,
                                           platform::Clock& clock, Fetch fetch, Log log)
    : public_key_setting_(std::move(public_key_setting)),
      files_(files),
      clock_(clock),
      fetch_(std::move(fetch)),
      log_(std::move(log)) {}

std::string SignedUpdateVerifier::UnsignedRefusal(const KeptVersion& kept) {
  // Any kept line is enough to refuse an unsigned configuration, even one whose value is not a
  // number.
  if (!kept) return "";
  return "cannot be verified: this installation was signed before; the deployment's key is missing "
         "(UpdateSigningPublicKey)";
}

configuration::ManifestVerdict SignedUpdateVerifier::CheckConfiguration(const std::string& configuration,
                                                                        const std::string& source,
                                                                        const std::string& signature_path,
                                                                        const std::string& configuration_name,
                                                                        const KeptVersion& kept) {
  // The signature is checked before the bytes are parsed, so the rules never run on an unverified
  // configuration.
  if (std::string problem = SignatureProblem(configuration, source, signature_path); !problem.empty()) {
    return {kSignatureDoesNotVerify + problem};
  }
  // No kept line means no rollback floor, while a kept value such as "abc" refuses the
  // configuration.
  const std::optional<std::int32_t> highest = kept ? ParseWholeNumber(*kept) : std::nullopt;
  if (kept && !highest) {
    return {"cannot be checked for a rollback: this installation's " + std::string(kSignedManifestVersionKey) +
            " is not a whole number: " + *kept};
  }
  NameValueList loaded;
  loaded.SetText(configuration);
  configuration::ManifestVerdict verdict =
      configuration::CheckSignedConfiguration(loaded, configuration_name, highest, clock_.UtcNow());
  // The verdict is returned whether or not it has a problem, but only an accepted one is logged.
  if (verdict.problem.empty()) {
    log_("The configuration file from " + source + " is signed by the deployment's key (" +
         configuration::kManifestVersionKey + " " + std::to_string(verdict.version) + ").");
  }
  return verdict;
}

std::string SignedUpdateVerifier::SignatureProblem(const std::string& configuration, const std::string& source,
                                                   const std::string& signature_path) {
  const std::optional<std::string> key = signing::ParsePublicKey(public_key_setting_);
  if (!key) return "the deployment's UpdateSigningPublicKey is not the Base64 of a 32-byte Ed25519 public key";
  const std::string signature_url = source + signing::kSignatureSuffix;
  try {
    // A fetch that reports failure and one that raises qel::Exception both become a refusal text
    // rather than escaping.
    if (!fetch_(signature_url, signature_path)) {
      return "its signature file " + signature_url + " could not be downloaded";
    }
  } catch (const Exception& error) {
    return "its signature file could not be downloaded: " + error.Message();
  }
  return signing::SignatureProblem(*key, configuration, files_.ReadAll(signature_path));
}

std::string SignedUpdateVerifier::ContentProblem(platform::InputFile& file, const std::string& file_name,
                                                 const configuration::ExpectedFile& expected) {
  const std::uint64_t size = file.Size();
  if (size != expected.size) {
    return std::to_string(size) + " bytes where its entry lists " + std::to_string(expected.size);
  }
  signing::Sha256 digest;
  for (std::uint64_t offset = 0; offset < size; offset += kDigestBlockBytes) {
    const std::string block = file.ReadAt(offset, kDigestBlockBytes);
    // An empty block stops reading early, and the count check below then reports how far the file
    // got.
    if (block.empty()) break;
    digest.Update(block);
  }
  const std::uint64_t read = digest.BytesSeen();
  const std::string sha256 = digest.HexDigest();
  if (read != size) return "it ended after " + std::to_string(read) + " of its " + std::to_string(size) + " bytes";
  if (sha256 != expected.sha256) return "its SHA-256 is " + sha256 + " where its entry lists " + expected.sha256;
  log_(file_name + " is verified: its SHA-256 and size are those its entry lists.");
  return "";
}

}  // namespace qel
