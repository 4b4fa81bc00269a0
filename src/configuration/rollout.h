#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/name_value_list.h"

namespace qel::configuration {

// Phased roll-out: an entry may offer its release to a share of the
// installations only. Each installation keeps a random identity in its local
// INI; its bucket for a release, a number from 0 to 99, is drawn from that
// identity and the entry's name and version, so that each release draws its
// own first group. An installation takes the release when its bucket is
// below the entry's percentage. The bucket is fixed per installation and
// release, so raising the percentage only adds installations. A program
// that does not know the key ignores it and takes the release.

// The local INI's key of the installation's identity: 128 random bits as
// 32 hexadecimal digits.
inline constexpr char kInstallationIdKey[] = "INSTALLATIONID";
inline constexpr std::size_t kInstallationIdBytes = 16;

// True for exactly 32 hexadecimal digits, in either letter case.
bool IsInstallationId(std::string_view text);

// The identity's text for `bytes` (REQUIRES: kInstallationIdBytes of them):
// lower-case hexadecimal digits.
std::string InstallationIdText(std::string_view bytes);

std::string RolloutKey(int entry);  // "FILE<n>ROLLOUT"

// A whole number from 0 to 100 in decimal digits only ("050" is 50);
// nullopt for anything else (blanks, a sign, "%", more than 100).
std::optional<int> ParseRolloutPercent(std::string_view text);

// Entry n's roll-out as the program applies it.
struct Rollout {
  // The share of installations that take the release; 100 when the key is
  // missing or empty. A value that is not a percentage holds the release
  // back from every installation (0) and says so in `problem`: a publisher
  // who meant to limit a release never gets it everywhere by a typing error.
  int percent = 100;
  std::string problem;
};
Rollout ReadRollout(const NameValueList& configuration, int entry);

// The bytes whose SHA-256 gives the bucket of the installation
// `installation_id` for the release `version` of the file `name`: the
// identity and the name in lower case (neither's letter case names anything
// else) and the version as the entry gives it, separated by line feeds,
// which neither a permitted name nor an identity contains.
std::string BucketInput(std::string_view installation_id, std::string_view name, std::string_view version);

// The bucket, 0 to 99, of a SHA-256 digest given as 64 hexadecimal digits:
// its first 64 bits, most significant first, modulo 100 (uniform within
// 1e-17). REQUIRES: at least 16 hexadecimal digits.
int BucketOfDigest(std::string_view sha256_hex);

// The bucket, 0 to 99, of the installation `installation_id` for the
// release `version` of the file `name`: BucketOfDigest of the SHA-256 of
// BucketInput.
int Bucket(std::string_view installation_id, std::string_view name, std::string_view version);

// Whether an installation in `bucket` takes a release offered to `percent`
// of the installations.
inline bool TakesRelease(int bucket, int percent) { return bucket < percent; }

// The line an installation logs for a release it is held back from:
// "NAME VERSION is held back for this installation (roll-out at P%)".
std::string HeldBackLine(std::string_view name, std::string_view version, int percent);

}  // namespace qel::configuration
