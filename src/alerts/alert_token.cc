/*
 * Turns text into alert tokens and back. EncryptString chains 8-byte blocks through a
 * TokenTransform built from the key: it starts from a block made of two clock readings, adds one
 * block per whole 8 bytes of text, and ends with a block holding the leftover bytes and their
 * count. It then Base64-encodes the bytes with OpenSSL. DecryptString removes breaks and blanks,
 * decodes, and unwinds the same chain. The key functions build the 16-byte CryptoKey from hex
 * digits or from a SHA-256 digest, and wipe their temporary copies of key bytes.
 */
#include "alerts/alert_token.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "utils/deployment_settings.h"

namespace qel {
namespace {

using Block = std::array<std::uint8_t, 8>;
// Must equal the size of Block; loops and offsets use this constant in place of the array's size.
constexpr std::size_t kBlockSize = 8;

// The first eighteen 32-bit words of the hexadecimal fraction of pi: the
// starting P-array that the key schedule mixes the key into.
constexpr std::array<std::uint32_t, 18> kInitialPArray = {
    0x243F6A88, 0x85A308D3, 0x13198A2E, 0x03707344, 0xA4093822, 0x299F31D0,
    0x082EFA98, 0xEC4E6C89, 0x452821E6, 0x38D01377, 0xBE5466CF, 0x34E90C6C,
    0xC0AC29B7, 0xC97C50DD, 0x3F84D5B5, 0xB5470917, 0x9216D5D9, 0x8979FB1B};

// Block words are little endian: bytes 01 02 03 04 read as 0x04030201.
std::uint32_t ReadLittleEndian(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void WriteLittleEndian(std::uint32_t word, std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// Used only for key words in the schedule: bytes 01 02 03 04 read as 0x01020304.
std::uint32_t ReadBigEndian(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) << 24 | static_cast<std::uint32_t>(bytes[1]) << 16 |
         static_cast<std::uint32_t>(bytes[2]) << 8 | static_cast<std::uint32_t>(bytes[3]);
}

// The left word goes in bytes 0 to 3 and the right word in bytes 4 to 7, so this mirrors the two
// reads in operator().
Block MakeBlock(std::uint32_t left, std::uint32_t right) {
  Block block{};
  WriteLittleEndian(left, block.data());
  WriteLittleEndian(right, block.data() + 4);
  return block;
}

Block Xor(const Block& a, const Block& b) {
  Block out{};
  for (std::size_t i = 0; i < kBlockSize; ++i) out[i] = a[i] ^ b[i];
  return out;
}

// The block transform the support server shares with us. Its sixteen rounds
// reduce to XORing the left word with the even P-array entries and the right
// word with the odd ones, so it is its own inverse and the S-boxes play no
// part. The P-array is scheduled from the key at construction.
class TokenTransform {
 public:
  // The schedule runs in two steps. First each of the 18 words is XORed with a key word read at (4
  // * i) % 16, so i = 4 reads bytes 0 to 3 again. Then pairs are replaced one by one with the
  // output of Apply on a running left and right that start at zero. Because Apply reads p_ while
  // it is being overwritten, each pair depends on the pairs replaced before it.
  explicit TokenTransform(const CryptoKey& key) {
    p_ = kInitialPArray;
    const auto& k = key.bytes();
    for (std::size_t i = 0; i < p_.size(); ++i) p_[i] ^= ReadBigEndian(k.data() + (4 * i) % CryptoKey::kSize);
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    for (std::size_t i = 0; i < p_.size(); i += 2) {
      Apply(left, right);
      p_[i] = left;
      p_[i + 1] = right;
    }
  }

  Block operator()(const Block& block) const {
    std::uint32_t left = ReadLittleEndian(block.data());
    std::uint32_t right = ReadLittleEndian(block.data() + 4);
    Apply(left, right);
    return MakeBlock(left, right);
  }

 private:
  // All nine even entries go into left and all nine odd ones into right. Applying it twice gives
  // back the input, which is why DecryptString uses the same transform.
  void Apply(std::uint32_t& left, std::uint32_t& right) const {
    for (std::size_t i = 0; i < p_.size(); i += 2) {
      left ^= p_[i];
      right ^= p_[i + 1];
    }
  }

  std::array<std::uint32_t, 18> p_;
};

// EVP_EncodeBlock writes a closing NUL, hence the extra byte. For 16 bytes the buffer is 25
// characters and length is 24; the resize drops the NUL.
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                     static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// Counts the "=" that close the text; they may only fill the last one or two
// places of the last group.
std::size_t PaddingOf(std::string_view text) {
  // With no "=", find gives npos, clamped to the size, so padding is 0. "QUI=" gives 1, while
  // "Q===" (3) and "QU=I" (a character after "=") raise.
  const std::size_t first_pad = std::min(text.find('='), text.size());
  const std::size_t padding = text.size() - first_pad;
  if (padding > 2 || text.find_first_not_of('=', first_pad) != std::string_view::npos) {
    throw Exception("Token is not valid Base64 text.");
  }
  return padding;
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) throw Exception("Token is not valid Base64 text.");
  const std::size_t padding = PaddingOf(text);
  // EVP_DecodeBlock yields 3 bytes per 4 characters, padding included. "QUI=" decodes to 3 bytes,
  // and removing the one padding byte leaves 2.
  std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
  const int length = EVP_DecodeBlock(bytes.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size()));
  if (length < 0) throw Exception("Token is not valid Base64 text.");
  bytes.resize(bytes.size() - padding);
  return bytes;
}

std::string WithoutLineBreaksAndBlanks(std::string_view token) {
  std::string text;
  text.reserve(token.size());
  for (const char c : token) {
    if (c != '\n' && c != '\r' && c != ' ') text += c;
  }
  return text;
}

// The caller keeps offset + 8 within bytes; nothing is checked here.
Block BlockAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  Block block{};
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize, block.begin());
  return block;
}

}  // namespace

CryptoKey::~CryptoKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

// SHA-256 gives 32 bytes, of which only the first 16 are kept. The digest and the local copy are
// wiped once the key holds the bytes.
CryptoKey CryptoKeyFromPassphrase(std::string_view passphrase) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_length = 0;
  if (EVP_Digest(passphrase.data(), passphrase.size(), digest.data(), &digest_length, EVP_sha256(), nullptr) != 1) {
    throw Exception("The alert key could not be derived: SHA-256 is not available.");
  }
  CryptoKey::Bytes bytes{};
  std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  OPENSSL_cleanse(digest.data(), digest.size());
  CryptoKey key(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

CryptoKey CryptoKeyFromHex(std::string_view hex) {
  const std::string digits(hex);
  CryptoKey::Bytes bytes{};
  std::size_t length = 0;
  // The length check comes first, so only exactly 32 characters reach the OpenSSL parser. The '\0'
  // separator means the digits carry no separators.
  if (digits.size() != 2 * bytes.size() ||
      OPENSSL_hexstr2buf_ex(bytes.data(), bytes.size(), &length, digits.c_str(), '\0') != 1 ||
      length != bytes.size()) {
    throw Exception("CryptoKeyHex must be 32 hexadecimal digits.");
  }
  CryptoKey key(bytes);
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return key;
}

CryptoKey DeriveCryptoKey(const DeploymentSettings& settings) {
  // When both settings are set, the hex key wins and the passphrase is not used.
  if (!settings.CryptoKeyHex.empty()) return CryptoKeyFromHex(settings.CryptoKeyHex);
  if (!settings.CryptoPassphrase.empty()) return CryptoKeyFromPassphrase(settings.CryptoPassphrase);
  throw Exception("No alert key: neither CryptoPassphrase nor CryptoKeyHex is set.");
}

std::string EncryptString(const CryptoKey& key, platform::Clock& clock, std::string_view text) {
  const TokenTransform transform(key);
  std::vector<std::uint8_t> token;
  // Sized for the whole token. A 10-byte text gives one whole block plus the first and last ones:
  // 8 * (10 / 8 + 2) = 24 bytes, or 32 Base64 characters. An empty text gives 16 bytes.
  token.reserve(kBlockSize * (text.size() / kBlockSize + 2));
  const auto write = [&token](const Block& block) { token.insert(token.end(), block.begin(), block.end()); };

  const std::uint32_t first_tick = clock.TickCount();
  const std::uint32_t second_tick = clock.TickCount();
  // The encrypted tick pair is written out as the first block, so DecryptString can use it as the
  // chain's starting value.
  Block previous = transform(MakeBlock(first_tick, second_tick));
  write(previous);

  const std::size_t whole = text.size() / kBlockSize * kBlockSize;
  for (std::size_t offset = 0; offset < whole; offset += kBlockSize) {
    Block plain{};
    std::copy_n(text.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize, plain.begin());
    // Each plain block is XORed with the previous cipher block before the transform, so equal text
    // blocks give different cipher blocks.
    previous = transform(Xor(plain, previous));
    write(previous);
  }

  Block last{};
  std::copy(text.begin() + static_cast<std::ptrdiff_t>(whole), text.end(), last.begin());
  // At most 7 bytes are left over, so they never reach byte 7, which holds their count. A 10-byte
  // text puts 2 bytes at positions 0 and 1 and 2 in byte 7. A text whose length is a multiple of 8
  // stores a count of 0.
  last[kBlockSize - 1] = static_cast<std::uint8_t>(text.size() - whole);
  write(transform(Xor(last, previous)));
  return EncodeBase64(token);
}

std::string DecryptString(const CryptoKey& key, std::string_view token) {
  const std::string text = WithoutLineBreaksAndBlanks(token);
  // The range "+" to "z" lets through every Base64 character and "=", but also other punctuation,
  // which DecodeBase64 then rejects.
  if (std::any_of(text.begin(), text.end(), [](char c) { return c < '+' || c > 'z'; })) {
    throw Exception("Invalid character in token.");
  }
  const std::vector<std::uint8_t> bytes = DecodeBase64(text);
  // Division rounds down, so decoded bytes beyond the last whole block are ignored.
  const std::size_t blocks = bytes.size() / kBlockSize;
  if (blocks < 2) throw Exception("Token is too short.");

  const TokenTransform transform(key);
  std::string plain;
  Block previous = BlockAt(bytes, 0);
  // Only blocks 1 to blocks - 2 are handled here. Block 0 is the chain start and is never
  // decrypted, and the last block is read separately for its count.
  for (std::size_t index = 1; index + 1 < blocks; ++index) {
    const Block cipher = BlockAt(bytes, index * kBlockSize);
    const Block block = Xor(transform(cipher), previous);
    plain.append(block.begin(), block.end());
    previous = cipher;
  }
  // Undoes the encryption step by running the transform, its own inverse, on the cipher block and
  // then XORing with the previous cipher block.
  const Block last = Xor(transform(BlockAt(bytes, (blocks - 1) * kBlockSize)), previous);
  const std::size_t count = last[kBlockSize - 1];
  if (count > kBlockSize) throw Exception("Token's final block is damaged.");
  plain.append(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(count));
  return plain;
}

}  // namespace qel
