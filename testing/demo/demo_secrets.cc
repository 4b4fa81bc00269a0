/*
 * Makes the random secrets of a demo deployment and gives the support server what it needs to
 * check that deployment's alerts. MakeSecrets must fill the values before SupportSecretsFor reads
 * them. SupportSecretsFor derives the crypto key through DeriveCryptoKey from a DeploymentSettings
 * with only those three fields set.
 */
#include <random>
#include <string>

#include "alerts/alert_token.h"
#include "testing/demo/demo_installation.h"
#include "utils/deployment_settings.h"

namespace qel::demo {
namespace {

// Each character is drawn uniformly and independently from alphabet, which must not be empty: for
// an empty one size() - 1 wraps to the largest size_t. For example, length 16 over the ten digits
// gives a 16-digit string.
std::string RandomText(std::random_device& random, const std::string& alphabet, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += alphabet[pick(random)];
  return text;
}

}  // namespace

void MakeSecrets(DeploymentValues& values) {
  // No blanks, quotes or ";": the INI file would change such values.
  static const std::string kPrintable =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.!#%+*";
  static const std::string kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The random_device serves directly as the engine, so each character comes from it.
  std::random_device random;
  values.crypto_passphrase = RandomText(random, kPrintable, 14);
  values.alert_validation_value = RandomText(random, "0123456789", 16);
  values.alert_ack_text = RandomText(random, kLetters, 6);
}

testing::SupportServerSecrets SupportSecretsFor(const DeploymentValues& values) {
  DeploymentSettings settings;
  settings.CryptoPassphrase = values.crypto_passphrase;
  settings.AlertValidationValue = values.alert_validation_value;
  settings.AlertAckText = values.alert_ack_text;
  // The key is derived from the same passphrase that MakeSecrets wrote, so the server can read
  // what the installation encrypts.
  return {DeriveCryptoKey(settings), values.alert_validation_value, values.alert_ack_text};
}

}  // namespace qel::demo
