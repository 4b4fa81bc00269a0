// The signature of a configuration: the key setting's form, and only the
// key's signature of the exact bytes verifies.
#include "signing/signature.h"

#include <gtest/gtest.h>

#include <string>

#include "signing/base64.h"
#include "signing/signing_key.h"

namespace qel::signing {
namespace {

TEST(ParsePublicKeyTest, TakesTheBase64OfExactly32Bytes) {
  const std::string key(32, '\x5A');
  const std::string text = EncodeBase64(key);
  struct Case {
    std::string setting;
    bool accepted;
  };
  std::string non_canonical = text;
  ASSERT_TRUE(text.ends_with("Wlo="));
  non_canonical[42] = 'p';  // "o" with one of its 2 unused bits set: the same bytes, another text
  const Case cases[] = {
      {text, true},
      {" \t" + text + "\r\n", true},
      {"", false},
      {EncodeBase64(key.substr(1)), false},
      {EncodeBase64(key + 'x'), false},
      {EncodeBase64(std::string(64, 'x')), false},
      {non_canonical, false},
      {text.substr(0, 20) + " " + text.substr(20), false},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> parsed = ParsePublicKey(c.setting);
    EXPECT_EQ(parsed.has_value(), c.accepted) << "\"" << c.setting << "\"";
    if (parsed) {
      EXPECT_EQ(*parsed, key);
    }
  }
}

TEST(SignatureProblemTest, AcceptsOnlyTheKeysSignatureOfTheExactBytes) {
  const SigningKey key = SigningKey::Generate();
  const std::string public_key = key.RawPublicKey();
  const std::string configuration = "FOUNDIT\r\nMANIFESTVERSION=3\r\nFILECOUNT=0\r\n";
  const std::string signature = key.Sign(configuration);
  const std::string text = EncodeBase64(signature);

  std::string flipped_configuration = configuration;
  flipped_configuration[20] = static_cast<char>(flipped_configuration[20] ^ 0x01);
  std::string flipped_signature = signature;
  flipped_signature[10] = static_cast<char>(flipped_signature[10] ^ 0x80);
  // 64 bytes end in one byte of 4 unused bits: setting one gives a second
  // text of the same signature.
  std::string non_canonical = text;
  ASSERT_TRUE(non_canonical.ends_with("=="));
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  non_canonical[85] = alphabet[alphabet.find(non_canonical[85]) | 1];

  struct Case {
    const char* what;
    std::string public_key;
    std::string configuration;
    std::string signature_file;
    bool accepted;
  };
  const Case cases[] = {
      {"good", public_key, configuration, text, true},
      {"line end after", public_key, configuration, text + "\n", true},
      {"blanks and line ends around", public_key, configuration, " \r\n\t" + text + "\r\n\r\n ", true},
      {"configuration changed", public_key, flipped_configuration, text, false},
      {"configuration's line ends changed", public_key, "FOUNDIT\nMANIFESTVERSION=3\nFILECOUNT=0\n", text, false},
      {"signature changed", public_key, configuration, EncodeBase64(flipped_signature), false},
      {"another key", SigningKey::Generate().RawPublicKey(), configuration, text, false},
      {"non-canonical Base64", public_key, configuration, non_canonical, false},
      {"line break inside", public_key, configuration, text.substr(0, 44) + "\n" + text.substr(44), false},
      {"short signature", public_key, configuration, EncodeBase64(signature.substr(1)), false},
      {"empty file", public_key, configuration, "", false},
      {"raw signature", public_key, configuration, signature, false},
  };
  for (const Case& c : cases) {
    const std::string problem = SignatureProblem(c.public_key, c.configuration, c.signature_file);
    EXPECT_EQ(problem.empty(), c.accepted) << c.what << ": " << problem;
  }
}

}  // namespace
}  // namespace qel::signing
