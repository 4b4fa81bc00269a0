/*
 * Signs a configuration file, but only if it passes the check the program makes before using one.
 * Sign reads the private key first, and the PEM text is wiped when reading ends. It then reads the
 * configuration's bytes and checks them as of the current time. Only then does it write a base64
 * signature of exactly those bytes to a file beside the configuration. Last, it prints the
 * version, any expiry, and the public-key setting that verifies the signature.
 */
#include <chrono>

#include "configuration/signed_rules.h"
#include "platform/error.h"
#include "signing/base64.h"
#include "signing/signature.h"
#include "signing/signing_key.h"
#include "tools/vtx_sign/commands.h"
#include "tools/vtx_sign/configuration_entries.h"
#include "tools/vtx_sign/secret_text.h"
#include "tools/vtx_sign/tool_files.h"

namespace qel::vtx_sign {
namespace {

// What the program checks before it uses a signed configuration; raises
// with the reason it would refuse it.
configuration::ManifestVerdict CheckAsTheProgramWill(const NameValueList& configuration, const std::string& name) {
  // Every entry must name a file the program accepts.
  ListedFileNames(configuration, name);
  // The check time is cut to whole seconds, so any expiry is compared at one-second resolution.
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  configuration::ManifestVerdict verdict =
      configuration::CheckSignedConfiguration(configuration, name, std::nullopt, now);
  // A non-empty problem is the reason the program would refuse the configuration, so it is raised
  // as the error.
  if (!verdict.problem.empty()) throw Exception(verdict.problem);
  return verdict;
}

signing::SigningKey ReadKey(const std::string& path) {
  // SecretText wipes the PEM text when ReadKey leaves, whether it returns or raises.
  const SecretText pem(ReadWholeFile(path));
  try {
    return signing::SigningKey::FromPem(pem.text());
  } catch (Exception& error) {
    // Puts the key file's path in front of the message and rethrows the same exception object, so
    // its type is kept.
    error.SetMessage(path + ": " + error.Message());
    throw;
  }
}

}  // namespace

void Sign(const std::string& configuration_path, const std::string& private_key_path, std::ostream& out) {
  const signing::SigningKey key = ReadKey(private_key_path);
  const std::string bytes = ReadWholeFile(configuration_path);
  NameValueList configuration;
  configuration.SetText(bytes);
  const configuration::ManifestVerdict verdict = ReadConfiguration(configuration_path, [&] {
    try {
      return CheckAsTheProgramWill(configuration, ConfigurationNameOf(configuration_path));
    } catch (Exception& error) {
      // The suffix makes it clear that no signature file was written.
      error.SetMessage(error.Message() + "; the program would refuse it, so it is not signed");
      throw;
    }
  });
  const std::string signature_path = configuration_path + signing::kSignatureSuffix;
  // The signature covers the bytes that were checked, read once, so it cannot cover a different
  // file than the one that passed the check.
  ReplaceFileAtomically(signature_path, signing::EncodeBase64(key.Sign(bytes)) + "\n");
  out << "Signed " << configuration_path << " (MANIFESTVERSION " << verdict.version;
  const std::string expires = configuration.Values(configuration::kExpiresKey);
  // Expiry is printed only when the configuration sets one.
  if (!expires.empty()) out << ", expires " << expires;
  out << ") into " << signature_path << "\n"
      << "It verifies with " << kPublicKeySetting << "=" << signing::EncodeBase64(key.RawPublicKey()) << "\n";
}

}  // namespace qel::vtx_sign
