// Known answers of the SHA-256 and Base64 helpers: the configuration's
// digests and the signature's text must mean exactly one thing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "signing/base64.h"
#include "signing/sha256.h"

namespace qel::signing {
namespace {

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

  Sha256 pieces;
  pieces.Update("a");
  pieces.Update("");
  pieces.Update("bc");
  EXPECT_EQ(pieces.BytesSeen(), 3u);
  EXPECT_EQ(pieces.HexDigest(), Sha256Hex("abc"));
}

struct Base64Case {
  const char* text;
  std::optional<std::string> bytes;  // nullopt: refused
};

TEST(Base64Test, DecodesOnlyTheCanonicalForm) {
  const Base64Case cases[] = {
      {"", std::string()},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"/+8=", "\xFF\xEF"},
      {"QUJDQUJD", "ABCABC"},
      // Unused bits that are not zero: a second text for the same bytes.
      {"QR==", std::nullopt},
      {"QUJ=", std::nullopt},
      // Padding in the wrong place or amount.
      {"Q===", std::nullopt},
      {"QQ=A", std::nullopt},
      {"QQ==QUJD", std::nullopt},
      {"====", std::nullopt},
      // Blanks and line ends, even where the length still fits.
      {" QUI", std::nullopt},
      {"QUJD    ", std::nullopt},
      {"QUJD\r\n\r\n", std::nullopt},
      {"QU\nD", std::nullopt},
      // Wrong length; another alphabet.
      {"QUJ", std::nullopt},
      {"QUJDQ", std::nullopt},
      {"QU-D", std::nullopt},
      {"QU_D", std::nullopt},
  };
  for (const Base64Case& c : cases) {
    EXPECT_EQ(DecodeBase64(c.text), c.bytes) << "\"" << c.text << "\"";
  }
}

TEST(Base64Test, EveryByteValueRoundTrips) {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  for (std::size_t size = 0; size <= 4; ++size) {
    const std::string piece = bytes.substr(bytes.size() - size);
    EXPECT_EQ(DecodeBase64(EncodeBase64(piece)), piece) << size;
  }
  EXPECT_EQ(DecodeBase64(EncodeBase64(bytes)), bytes);
}

}  // namespace
}  // namespace qel::signing
