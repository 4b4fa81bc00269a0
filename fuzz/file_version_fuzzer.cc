// Version text: two fuzzed texts parse without raising, each into the parts
// its pieces give, and the newer-than order is a strict order consistent
// with the parsed parts.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "utils/file_version.h"

namespace {

std::vector<std::string> Pieces(const std::string& text) {
  std::vector<std::string> pieces(1);
  for (const char c : text) {
    if (c == '.') {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// A plain decimal piece of up to nine digits reads as its low 16 bits.
void CheckDecimalPiece(const std::string& piece) {
  if (piece.empty() || piece.size() > 9 || piece.find_first_not_of("0123456789") != std::string::npos) return;
  if (qel::VersionPartToInt(piece) != (std::stoul(piece) & 0xFFFFu)) std::abort();
}

// The first three points fill the first three parts; the last part holds
// the last piece, or, when that is empty, what the last point stored there.
std::array<std::uint16_t, 4> ExpectedParts(const std::string& text) {
  const std::vector<std::string> pieces = Pieces(text);
  for (const std::string& piece : pieces) CheckDecimalPiece(piece);
  const std::size_t points = pieces.size() - 1;
  std::array<std::uint16_t, 4> parts{};
  for (std::size_t i = 0; i < points && i < 3; ++i) parts[i] = qel::VersionPartToInt(pieces[i]);
  if (!pieces.back().empty()) {
    parts[3] = qel::VersionPartToInt(pieces.back());
  } else if (points >= 4) {
    parts[3] = qel::VersionPartToInt(pieces[points - 1]);
  }
  return parts;
}

qel::TFileVerRec Parsed(const std::string& text) {
  qel::TFileVerRec rec;
  rec.VersionStr = text;
  qel::ParseVersionStr(rec);
  if (rec.Version != ExpectedParts(text)) std::abort();
  return rec;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const qel::TFileVerRec a = Parsed(input.ConsumeRandomLengthString(64));
  const qel::TFileVerRec b = Parsed(input.ConsumeRemainingBytesAsString());

  const bool a_newer = qel::IsVersionNewer(a, b);
  const bool b_newer = qel::IsVersionNewer(b, a);
  if (a_newer && b_newer) std::abort();
  if (qel::IsVersionNewer(a, a)) std::abort();
  if (a_newer != (a.Version > b.Version) || b_newer != (b.Version > a.Version)) std::abort();

  // A record without text is compared by the parts it holds.
  qel::TFileVerRec parts_only;
  parts_only.Version = a.Version;
  if (qel::IsVersionNewer(parts_only, b) != a_newer) std::abort();
  return 0;
}
