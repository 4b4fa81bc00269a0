/*
 * Holds a list's lines in slots_. SlotPositions translates between list indexes and slots and
 * tracks the holes that deletes leave. A NameIndex is built lazily over the held slots for lookups
 * by name. Edits that keep slots in place (Add, Delete) update the index directly, while edits
 * that renumber slots go through TakeLines and ReplaceLines and drop it. SetText and SaveToFile
 * convert between stored bytes and UTF-8 lines using the byte-order-mark helpers and the
 * platform's ANSI conversion.
 */
#include "utils/name_value_list.h"

#include <cstdint>
#include <optional>

#include "platform/ansi_code_page.h"
#include "platform/files.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c) {
  // Encodes by range in one to four bytes; U+00E9, for example, becomes C3 A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Decodes one UTF-8 sequence at `pos`, advancing it; a malformed sequence
// yields U+FFFD and skips one byte.
char32_t NextUtf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  // The lead byte's high bits give the length; a continuation byte or an invalid lead gives 0.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
  if (length == 0 || pos + length > text.size()) {
    // Only one byte is skipped on a bad or truncated lead, so the bytes that follow are examined
    // again as possible leads.
    ++pos;
    return length == 1 ? lead : kReplacement;
  }
  // The mask keeps the payload bits of the lead: 0x1F for two bytes, 0x0F for three and 0x07 for
  // four.
  char32_t c = length == 1 ? lead : lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  // A complete sequence is consumed whole even when its value is then rejected: C0 80 decodes to
  // 0, is overlong, and both bytes become a single U+FFFD.
  pos += length;
  const bool overlong = (length == 2 && c < 0x80) || (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
  return c;
}

std::string Utf16ToUtf8(std::string_view bytes, bool big_endian) {
  const auto unit = [&](std::size_t i) -> char32_t {
    const auto hi = static_cast<unsigned char>(bytes[big_endian ? i : i + 1]);
    const auto lo = static_cast<unsigned char>(bytes[big_endian ? i + 1 : i]);
    return static_cast<char32_t>((hi << 8) | lo);
  };
  std::string out;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    // A high surrogate combines only with a following low one that is fully present. D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200, which is U+1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    AppendUtf8(out, c);
  }
  if (i < bytes.size()) AppendUtf8(out, kReplacement);  // a stray last byte
  return out;
}

void AppendUtf16Unit(std::string& out, char32_t unit, bool big_endian) {
  const auto hi = static_cast<char>(unit >> 8);
  const auto lo = static_cast<char>(unit & 0xFF);
  out += big_endian ? hi : lo;
  out += big_endian ? lo : hi;
}

std::string Utf8ToUtf16(std::string_view text, bool big_endian) {
  std::string out;
  // Each input byte produces at most two output bytes, so this reserve covers the worst case.
  out.reserve(text.size() * 2);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = NextUtf8(text, pos);
    // Code points above U+FFFF are written as a surrogate pair, the reverse of the pairing in
    // Utf16ToUtf8.
    if (c >= 0x10000) {
      AppendUtf16Unit(out, 0xD800 + ((c - 0x10000) >> 10), big_endian);
      AppendUtf16Unit(out, 0xDC00 + ((c - 0x10000) & 0x3FF), big_endian);
    } else {
      AppendUtf16Unit(out, c, big_endian);
    }
  }
  return out;
}

std::string Encode(std::string text, TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8Bom:
      return std::string(kUtf8Mark) + text;
    case TextEncoding::kUtf16Le:
      return std::string(kUtf16LeMark) + Utf8ToUtf16(text, false);
    case TextEncoding::kUtf16Be:
      return std::string(kUtf16BeMark) + Utf8ToUtf16(text, true);
    case TextEncoding::kAnsi:
      break;
  }
  // ANSI output gets no mark; the platform converts the UTF-8 text.
  return platform::AnsiFromUtf8(text);
}

}  // namespace

void NameValueList::Add(std::string line) {
  slots_.push_back(std::move(line));
  positions_.PushHeld();
  // While the index is valid, the new slot, the largest so far, is appended to it directly;
  // otherwise the next lookup rebuilds the index.
  if (names_valid_) names_.Append(slots_.size() - 1, slots_.back());
}

void NameValueList::Insert(std::size_t index, std::string line) {
  if (index == Count()) {
    Add(std::move(line));
    return;
  }
  // A middle insert renumbers every later slot, so the lines are rebuilt without holes and the
  // name index is dropped.
  std::vector<std::string> lines = TakeLines();
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
  ReplaceLines(std::move(lines));
}

void NameValueList::Delete(std::size_t index) {
  const std::size_t slot = positions_.SlotAt(index);
  // The index entry is removed using the old text before the slot is emptied, since Remove finds
  // the chain by that name.
  if (names_valid_) names_.Remove(slot, slots_[slot]);
  slots_[slot] = std::string();
  positions_.Release(slot);
  // Closing the holes only once they outnumber the lines keeps a delete's
  // share of that work constant.
  if (positions_.HoleCount() > positions_.HeldCount()) ReplaceLines(TakeLines());
}

void NameValueList::Clear() {
  slots_.clear();
  positions_.Reset(0);
  InvalidateNames();
}

std::string& NameValueList::operator[](std::size_t index) {
  // The caller may rename the line through the reference.
  InvalidateNames();
  return slots_[positions_.SlotAt(index)];
}

std::vector<std::string> NameValueList::Lines() const {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (positions_.Holds(slot)) lines.push_back(slots_[slot]);
  }
  return lines;
}

int NameValueList::IndexOf(std::string_view text) const {
  for (std::size_t i = 0; i < Count(); ++i) {
    if (EqualsIgnoreCase((*this)[i], text)) return static_cast<int>(i);
  }
  return -1;
}

int NameValueList::IndexOfName(std::string_view name) const {
  const std::optional<std::size_t> slot = Names().FirstSlot(name);
  // PositionOf turns the stored slot back into the line's current index, which differs from the
  // slot once holes precede it.
  return slot ? static_cast<int>(positions_.PositionOf(*slot)) : -1;
}

std::string NameValueList::Values(std::string_view name) const {
  const std::optional<std::size_t> slot = Names().FirstSlot(name);
  if (!slot) return {};
  const std::string& line = slots_[*slot];
  // Only lines containing "=" are indexed, so find always succeeds and the value starts right
  // after the first "=".
  return line.substr(line.find('=') + 1);
}

void NameValueList::SetValueAsLastLine(std::string_view name, std::string_view value) {
  const int index = IndexOfName(name);
  // Only the first line with that name is removed; later ones stay where they are.
  if (index >= 0) Delete(static_cast<std::size_t>(index));
  Add(std::string(name) + "=" + std::string(value));
}

std::string NameValueList::Text() const {
  std::size_t size = 0;
  // Holes are counted too, so this may reserve slightly more than is needed.
  for (const std::string& line : slots_) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (!positions_.Holds(slot)) continue;
    text += slots_[slot];
    text += "\r\n";
  }
  return text;
}

void NameValueList::SetText(std::string_view bytes) {
  // The marks are tested only at the start and in this order, and the mark itself is not kept in
  // the lines.
  if (bytes.starts_with(kUtf8Mark)) {
    encoding_ = TextEncoding::kUtf8Bom;
    ReplaceLines(SplitLines(bytes.substr(kUtf8Mark.size())));
  } else if (bytes.starts_with(kUtf16LeMark)) {
    encoding_ = TextEncoding::kUtf16Le;
    ReplaceLines(SplitLines(Utf16ToUtf8(bytes.substr(kUtf16LeMark.size()), false)));
  } else if (bytes.starts_with(kUtf16BeMark)) {
    encoding_ = TextEncoding::kUtf16Be;
    ReplaceLines(SplitLines(Utf16ToUtf8(bytes.substr(kUtf16BeMark.size()), true)));
  } else {
    encoding_ = TextEncoding::kAnsi;
    ReplaceLines(SplitLines(platform::Utf8FromAnsi(bytes)));
  }
}

// Moves the lines out in order, leaving the list to be refilled.
std::vector<std::string> NameValueList::TakeLines() {
  std::vector<std::string> lines;
  lines.reserve(Count());
  for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
    if (positions_.Holds(slot)) lines.push_back(std::move(slots_[slot]));
  }
  return lines;
}

void NameValueList::ReplaceLines(std::vector<std::string> lines) {
  slots_ = std::move(lines);
  // All slots are held again and there are no holes, so indexes equal slots.
  positions_.Reset(slots_.size());
  InvalidateNames();
}

void NameValueList::InvalidateNames() {
  // Clearing only when the index is valid skips work on an index that is already empty.
  if (!names_valid_) return;
  names_.Clear();
  names_valid_ = false;
}

const NameIndex& NameValueList::Names() const {
  // The index is built inside const calls through the mutable members. Holes are skipped and slots
  // are appended in ascending order, as Append requires.
  if (!names_valid_) {
    names_.Reserve(slots_.size());
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
      if (positions_.Holds(slot)) names_.Append(slot, slots_[slot]);
    }
    names_valid_ = true;
  }
  return names_;
}

void NameValueList::LoadFromFile(platform::Files& files, const std::string& path) {
  // ReadAll completes before SetText changes anything.
  SetText(files.ReadAll(path));
}

void NameValueList::SaveToFile(platform::Files& files, const std::string& path) const {
  files.WriteAtomically(path, Encode(Text(), encoding_));
}

}  // namespace qel
