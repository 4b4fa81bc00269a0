// Ed25519 against the published test vectors, and the publishers' signing
// key from generation through PEM to a signature the program accepts.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/error.h"
#include "signing/ed25519.h"
#include "signing/signing_key.h"
#include "tests/signing/rsa_key_pem.h"

namespace qel::signing {
namespace {

std::string FromHex(std::string_view hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  return bytes;
}

// RFC 8032, section 7.1, TEST 1 and TEST 2.
struct Vector {
  std::string public_key;
  std::string message;
  std::string signature;
};
const Vector kTest1{FromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"), "",
                    FromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e06522490155"
                            "5fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b")};
const Vector kTest2{FromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), FromHex("72"),
                    FromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
                            "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")};

TEST(VerifyEd25519Test, AcceptsTheTestVectorsAndNothingElse) {
  EXPECT_TRUE(VerifyEd25519(kTest1.public_key, kTest1.message, kTest1.signature));
  EXPECT_TRUE(VerifyEd25519(kTest2.public_key, kTest2.message, kTest2.signature));

  EXPECT_FALSE(VerifyEd25519(kTest1.public_key, kTest2.message, kTest1.signature)) << "other message";
  EXPECT_FALSE(VerifyEd25519(kTest2.public_key, kTest2.message, kTest1.signature)) << "other signature";
  EXPECT_FALSE(VerifyEd25519(kTest1.public_key, kTest2.message, kTest2.signature)) << "other key";
  std::string flipped = kTest2.signature;
  flipped[40] = static_cast<char>(flipped[40] ^ 0x01);
  EXPECT_FALSE(VerifyEd25519(kTest2.public_key, kTest2.message, flipped)) << "flipped bit";
  EXPECT_FALSE(VerifyEd25519(kTest2.public_key.substr(1), kTest2.message, kTest2.signature)) << "short key";
  EXPECT_FALSE(VerifyEd25519(kTest2.public_key, kTest2.message, kTest2.signature + '\0')) << "long signature";
  EXPECT_FALSE(VerifyEd25519("", "", "")) << "empty";
}

TEST(SigningKeyTest, PemRoundTripSignsWhatTheRawPublicKeyVerifies) {
  const SigningKey generated = SigningKey::Generate();
  const std::string pem = generated.ToPem();
  EXPECT_TRUE(pem.starts_with("-----BEGIN PRIVATE KEY-----\n")) << "PKCS #8, unencrypted";

  const SigningKey loaded = SigningKey::FromPem(pem);
  ASSERT_EQ(loaded.RawPublicKey(), generated.RawPublicKey());
  ASSERT_EQ(loaded.RawPublicKey().size(), kPublicKeyBytes);
  const std::string signature = loaded.Sign("FOUNDIT\r\nFILECOUNT=0\r\n");
  ASSERT_EQ(signature.size(), kSignatureBytes);
  EXPECT_TRUE(VerifyEd25519(generated.RawPublicKey(), "FOUNDIT\r\nFILECOUNT=0\r\n", signature));
  EXPECT_FALSE(VerifyEd25519(generated.RawPublicKey(), "FOUNDIT\r\nFILECOUNT=1\r\n", signature));
  EXPECT_FALSE(VerifyEd25519(SigningKey::Generate().RawPublicKey(), "FOUNDIT\r\nFILECOUNT=0\r\n", signature))
      << "another key's public key";
}

TEST(SigningKeyTest, FromPemRaisesForAnythingButAnEd25519PrivateKey) {
  const std::string rsa = RsaKeyPem();
  ASSERT_TRUE(rsa.starts_with("-----BEGIN PRIVATE KEY-----")) << rsa;
  const std::string not_keys[] = {
      rsa,
      "",
      "-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n",
      "UpdateSigningPublicKey=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n",
  };
  for (const std::string& pem : not_keys) {
    EXPECT_THROW(SigningKey::FromPem(pem), Exception) << pem;
  }
}

}  // namespace
}  // namespace qel::signing
