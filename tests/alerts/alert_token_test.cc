/*
 * Tests alert key derivation and the token format of EncryptString and DecryptString. Tests pin
 * known tokens, token length and padding, tick sensitivity, round trips of random text, tolerance
 * of blanks, and the error message for each kind of unreadable token. OpenSSL's Base64 block
 * functions let the tests take tokens apart and rebuild them as raw bytes.
 */
#include "alerts/alert_token.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/error.h"
#include "tests/alerts/alert_test_settings.h"
#include "testing/fakes/fake_clock.h"
#include "utils/deployment_settings.h"

namespace qel {
namespace {

using ::testing::ThrowsMessage;

// These two values must name the same key; the first CryptoKeyTest checks that.
constexpr char kPassphrase[] = "Demo-Pass-2026";
constexpr char kKeyHex[] = "a337e0d78766c731d6122c80d4803538";

std::string Base64(const std::vector<unsigned char>& bytes) {
  // EVP_EncodeBlock writes 4 characters for every 3 bytes plus a closing NUL, so the buffer gets
  // one extra byte, and the resize to the returned length drops it.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  text.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(), static_cast<int>(bytes.size()))));
  return text;
}

std::vector<unsigned char> Unbase64(const std::string& text) {
  // EVP_DecodeBlock gives 3 bytes for each 4 characters and counts padding as zero bytes, so
  // subtracting one byte per '=' trims them; for example 24 characters ending "==" give 18 bytes,
  // then 16. The text must be whole 4-character groups.
  std::vector<unsigned char> bytes(text.size() / 4 * 3);
  EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  bytes.resize(bytes.size() - static_cast<std::size_t>(std::count(text.begin(), text.end(), '=')));
  return bytes;
}

class CryptoUtilTest : public ::testing::Test {
 protected:
  std::string Encrypt(const std::string& text, std::uint32_t first_tick, std::uint32_t second_tick) {
    clock_.SetTickCount(first_tick);
    // The step is the difference in 32-bit unsigned arithmetic, so it wraps: 0xFFFFFFFF then 0
    // gives a step of 1 ms.
    clock_.SetAutoAdvance(std::chrono::milliseconds(static_cast<std::uint32_t>(second_tick - first_tick)));
    return EncryptString(key_, clock_, text);
  }

  const CryptoKey key_ = CryptoKeyFromPassphrase(kPassphrase);
  testing::FakeClock clock_;
};

TEST(CryptoKeyTest, PassphraseAndHexGiveTheSharedKey) {
  EXPECT_EQ(testing::KeyHex(CryptoKeyFromPassphrase(kPassphrase)), kKeyHex);
  EXPECT_EQ(testing::KeyHex(CryptoKeyFromHex(kKeyHex)), kKeyHex);
  // Upper-case hex parses to the same key, and KeyHex always writes it back in lower case.
  EXPECT_EQ(testing::KeyHex(CryptoKeyFromHex("A3F20A552F5E78DBBCA4458262FE3538")), kKeyHex);
}

TEST(CryptoKeyTest, DeploymentKeyPrefersHexOverPassphrase) {
  DeploymentSettings settings;
  settings.CryptoPassphrase = "some other phrase";
  settings.CryptoKeyHex = kKeyHex;
  // When both are set, the hex wins over a different passphrase; with the hex cleared, the
  // passphrase alone gives the same key.
  EXPECT_EQ(testing::KeyHex(DeriveCryptoKey(settings)), kKeyHex);
  settings.CryptoKeyHex.clear();
  settings.CryptoPassphrase = kPassphrase;
  EXPECT_EQ(testing::KeyHex(DeriveCryptoKey(settings)), kKeyHex);
}

TEST(CryptoKeyTest, MissingOrMalformedKeyIsReportedWithoutTheValue) {
  struct Case {
    std::string passphrase;
    std::string key_hex;
    std::string message;
  };
  // 30 digits, 34 digits, a non-hex letter, a trailing blank and colon-separated bytes are all
  // rejected, and no message repeats the hex that was given.
  const Case cases[] = {
      {"", "", "No alert key: neither CryptoPassphrase nor CryptoKeyHex is set."},
      {kPassphrase, "a337e0d78766c731d6122c80d48035", "CryptoKeyHex must be 32 hexadecimal digits."},
      {"", "a337e0d78766c731d6122c80d480353800", "CryptoKeyHex must be 32 hexadecimal digits."},
      {"", "g3f20a552f5e78dbbca4458262fe3538", "CryptoKeyHex must be 32 hexadecimal digits."},
      {"", "a337e0d78766c731d6122c80d480353 ", "CryptoKeyHex must be 32 hexadecimal digits."},
      {"", "a3:f2:0a:55:2f:5e:78:db:bc:a4:45", "CryptoKeyHex must be 32 hexadecimal digits."},
  };
  for (const auto& c : cases) {
    DeploymentSettings settings;
    settings.CryptoPassphrase = c.passphrase;
    settings.CryptoKeyHex = c.key_hex;
    EXPECT_THAT([&] { DeriveCryptoKey(settings); }, ThrowsMessage<Exception>(c.message)) << "hex: " << c.key_hex;
  }
}

TEST_F(CryptoUtilTest, KnownAnswers) {
  struct Case {
    std::string text;
    std::uint32_t first_tick;
    std::uint32_t second_tick;
    std::string token;
  };
  // Fixed tokens pin the exact format, and each one must also decrypt back to its text.
  const Case cases[] = {
      {"1234567890123456", 0x1234, 0x1235, "HGZHysoDuaEFIDM0ACQ3OBRkRczMAbuvPBACBjMQAg4="},
      {"", 7, 7, "L3RHyvgRuaEHAAAABwAAAA=="},
      {"ACK-OK", 1000, 1001, "wHdHyhYSuaGpQEstpkgABg=="},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Encrypt(c.text, c.first_tick, c.second_tick), c.token) << "text: " << c.text;
    EXPECT_EQ(DecryptString(key_, c.token), c.text) << "token: " << c.token;
  }
}

TEST_F(CryptoUtilTest, TokenSizeFollowsTheTextLength) {
  struct Case {
    std::size_t length;
    std::size_t characters;
    std::size_t padding;
  };
  // The payload is 8 * (length / 8 + 2) bytes: length 0 gives 16 bytes, so 24 characters with 2
  // '='; length 8 gives 24 bytes, so 32 characters with none; length 16 gives 32 bytes, so 44
  // characters with 1 '='.
  const Case cases[] = {{0, 24, 2},  {1, 24, 2},  {7, 24, 2},  {8, 32, 0},
                        {15, 32, 0}, {16, 44, 1}, {23, 44, 1}, {24, 56, 2}};
  for (const auto& c : cases) {
    const std::string token = Encrypt(std::string(c.length, '5'), 99, 100);
    EXPECT_EQ(token.size(), c.characters) << "length " << c.length;
    // For 24 characters ending "==", the last non-'=' is at index 21, and 24 - 21 = 3 = padding +
    // 1.
    EXPECT_EQ(token.size() - token.find_last_not_of('='), c.padding + 1) << "length " << c.length;
    EXPECT_EQ(Unbase64(token).size(), 8 * (c.length / 8 + 2)) << "length " << c.length;
  }
}

TEST_F(CryptoUtilTest, TicksChangeTheTokenFromTheFirstBlockOn) {
  const auto first = Unbase64(Encrypt("1234567890123456", 5000, 5000));
  const auto second = Unbase64(Encrypt("1234567890123456", 5001, 5001));
  // The ticks differ by one, yet every 8-byte block must differ; a 16-character text gives 32
  // bytes, so 4 blocks are compared.
  for (std::size_t block = 0; block < first.size() / 8; ++block) {
    EXPECT_FALSE(std::equal(first.begin() + 8 * block, first.begin() + 8 * (block + 1), second.begin() + 8 * block))
        << "block " << block;
  }
}

TEST_F(CryptoUtilTest, RandomTextsRoundTrip) {
  std::mt19937 random(42);
  // The fixed seed makes the run repeatable, and bytes start at 1 so no NUL enters the text; ticks
  // take any 32-bit value, so wrapped steps occur.
  std::uniform_int_distribution<int> byte(1, 255);
  std::uniform_int_distribution<int> length(0, 70);
  std::uniform_int_distribution<std::uint32_t> tick;
  for (int round = 0; round < 300; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(byte(random));
    EXPECT_EQ(DecryptString(key_, Encrypt(text, tick(random), tick(random))), text);
  }
}

TEST_F(CryptoUtilTest, LineBreaksAndBlanksInTheTokenAreIgnored) {
  const std::string token = Encrypt("Vantrell alert acknowledged", 0xFFFFFFFF, 0);
  std::mt19937 random(7);
  const std::string noise[] = {"\r\n", "\n", "\r", " ", "  \r\n "};
  for (int round = 0; round < 50; ++round) {
    std::string spaced = token;
    for (int inserts = 0; inserts < 6; ++inserts) {
      const auto at = std::uniform_int_distribution<std::size_t>(0, spaced.size())(random);
      // CR, LF and spaces are ignored, while a tab is rejected among the unreadable tokens below.
      spaced.insert(at, noise[random() % std::size(noise)]);
    }
    EXPECT_EQ(DecryptString(key_, spaced), "Vantrell alert acknowledged") << spaced;
  }
}

TEST_F(CryptoUtilTest, UnreadableTokensRaise) {
  const std::string good = Encrypt("ACK-OK", 1000, 1001);
  // The re-encoded damaged bytes still pass the Base64 and length checks, so only the final-block
  // check can reject them.
  auto count_above_eight = Unbase64(good);
  count_above_eight[7] ^= 0x10;  // the chaining block's byte 7 feeds the count byte
  struct Case {
    std::string token;
    std::string message;
  };
  const Case cases[] = {
      {"wHdHyhYSuaGpQEst\tpkgABg==", "Invalid character in token."},
      {"wHdHyhYSuaGpQEst{kgABg==", "Invalid character in token."},
      {"wHdHyhYSuaGpQEst~kgABg==", "Invalid character in token."},
      {"wHdHyhYSuaGpQEstpkgAB", "Token is not valid Base64 text."},
      {"wHdHyhYSuaGpQEstpk:ABg==", "Token is not valid Base64 text."},
      {"wHdH=hYSuaGpQEstpkgABg==", "Token is not valid Base64 text."},
      {"wHdHyhYSuaGpQEstpkgA===", "Token is not valid Base64 text."},
      {"", "Token is too short."},
      {"wHdHyhYSuaE=", "Token is too short."},
      {"wHdHyhYSuaGpQEstpkgA", "Token is too short."},
      {Base64(count_above_eight), "Token's final block is damaged."},
  };
  for (const auto& c : cases) {
    EXPECT_THAT([&] { DecryptString(key_, c.token); }, ThrowsMessage<Exception>(c.message)) << "token: " << c.token;
  }
}

TEST_F(CryptoUtilTest, BytesAfterTheLastWholeBlockAreIgnored) {
  auto bytes = Unbase64(Encrypt("ACK-OK", 1000, 1001));
  // Two extra bytes do not make a whole 8-byte block, so decryption ignores them and still yields
  // the text.
  bytes.push_back(0x41);
  bytes.push_back(0x42);
  EXPECT_EQ(DecryptString(key_, Base64(bytes)), "ACK-OK");
}

}  // namespace
}  // namespace qel
