/*
 * Implements the arithmetic of phased roll-out. An installation identity is held as hexadecimal
 * text; ReadRollout turns FILE<n>ROLLOUT into a percentage, falling to 0 on a bad value; Bucket
 * hashes identity, name and version with SHA-256 and reduces the digest to 0 to 99, which
 * TakesRelease compares with the percentage.
 */
#include "configuration/rollout.h"

#include <algorithm>
#include <cstdint>

#include "configuration/entries.h"
#include "signing/sha256.h"
#include "utils/text_utils.h"

namespace qel::configuration {
namespace {

// Lower case, so an identity made here is already in the form BucketInput gives it.
constexpr char kHexDigits[] = "0123456789abcdef";

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// REQUIRES a hexadecimal digit; any character outside 0-9 and a-f is taken as an upper-case
// letter.
std::uint64_t HexValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint64_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint64_t>(c - 'a' + 10);
  return static_cast<std::uint64_t>(c - 'A' + 10);
}

}  // namespace

bool IsInstallationId(std::string_view text) {
  return text.size() == 2 * kInstallationIdBytes && std::all_of(text.begin(), text.end(), IsHexDigit);
}

std::string InstallationIdText(std::string_view bytes) {
  std::string text;
  for (const char byte : bytes) {
    const auto value = static_cast<unsigned char>(byte);
    // High nibble first: a byte of value 0xA7 gives "a7".
    text += kHexDigits[value >> 4];
    text += kHexDigits[value & 0x0F];
  }
  return text;
}

std::string RolloutKey(int entry) { return EntryKey(entry, "ROLLOUT"); }

std::optional<int> ParseRolloutPercent(std::string_view text) {
  // Three characters at most, so "100" passes but "0100" is refused; "050" reads as 50.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  // Three digits can reach 999, so values from 101 up are refused here.
  if (value > 100) return std::nullopt;
  return value;
}

Rollout ReadRollout(const NameValueList& configuration, int entry) {
  const std::string key = RolloutKey(entry);
  const std::string text = configuration.Values(key);
  // Missing key: the default Rollout, 100 percent with no problem.
  if (text.empty()) return {};
  if (const std::optional<int> percent = ParseRolloutPercent(text)) return {*percent, ""};
  return {0, key + "=" + text + " is not a whole number from 0 to 100"};
}

std::string BucketInput(std::string_view installation_id, std::string_view name, std::string_view version) {
  // The version is not lower-cased, so "1.0A" and "1.0a" draw different buckets.
  return ToLowerAscii(installation_id) + "\n" + ToLowerAscii(name) + "\n" + std::string(version);
}

int BucketOfDigest(std::string_view sha256_hex) {
  std::uint64_t value = 0;
  // Sixteen digits of 4 bits fill the 64-bit value exactly, so nothing is shifted out: a digest
  // starting "0000000000000065" gives 101, bucket 1.
  for (const char c : sha256_hex.substr(0, 16)) value = (value << 4) | HexValue(c);
  return static_cast<int>(value % 100);
}

int Bucket(std::string_view installation_id, std::string_view name, std::string_view version) {
  return BucketOfDigest(signing::Sha256Hex(BucketInput(installation_id, name, version)));
}

std::string HeldBackLine(std::string_view name, std::string_view version, int percent) {
  std::string line(name);
  // An empty version leaves out the blank too: "a.exe is held back for this installation (roll-out
  // at 20%)".
  if (!version.empty()) line.append(" ").append(version);
  return line.append(" is held back for this installation (roll-out at ").append(std::to_string(percent)).append("%)");
}

}  // namespace qel::configuration
