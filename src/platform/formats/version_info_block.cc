#include "platform/formats/version_info_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/formats/byte_source.h"
#include "platform/formats/utf8.h"

namespace qel::platform {
namespace {

constexpr std::uint32_t kFixedFileInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedFileInfoSize = 52;
constexpr std::uint16_t kTextValue = 1;
constexpr std::size_t kBlockHeaderSize = 6;

std::size_t Align4(std::size_t offset) { return (offset + 3) & ~std::size_t{3}; }

bool IsHighSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// UTF-16LE text from `begin` up to its terminating zero or `end`; `next`
// receives the offset after the zero. A lone surrogate becomes U+FFFD.
std::string ReadUtf16(const ByteView& bytes, std::size_t begin, std::size_t end,
                      std::size_t& next) {
  std::string text;
  std::size_t at = begin;
  while (at + 2 <= end) {
    std::uint32_t unit = bytes.U16(at);
    at += 2;
    if (unit == 0) break;
    if (IsHighSurrogate(unit) && at + 2 <= end && IsLowSurrogate(bytes.U16(at))) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (bytes.U16(at) - 0xDC00u);
      at += 2;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      unit = 0xFFFD;
    }
    AppendUtf8(text, unit);
  }
  next = at;
  return text;
}

bool EqualsAsciiIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

struct Block {
  std::string key;
  std::uint16_t type = 0;
  std::size_t value_begin = 0;
  std::size_t value_size = 0;
  std::size_t children_begin = 0;
  std::size_t end = 0;
};

// The block at `begin`, which must end by `limit`. A text value's length
// counts characters; a value or children running past the block are cut at
// its end.
Block ReadBlock(const ByteView& bytes, std::size_t begin, std::size_t limit) {
  Block block;
  const std::size_t length = bytes.U16(begin);
  const std::size_t value_length = bytes.U16(begin + 2);
  block.type = bytes.U16(begin + 4);
  if (length < kBlockHeaderSize || length > limit - begin) throw DamagedFile();
  block.end = begin + length;
  std::size_t after_key = 0;
  block.key = ReadUtf16(bytes, begin + kBlockHeaderSize, block.end, after_key);
  block.value_begin = std::min(Align4(after_key), block.end);
  const std::size_t declared = block.type == kTextValue ? value_length * 2 : value_length;
  block.value_size = std::min(declared, block.end - block.value_begin);
  block.children_begin = std::min(Align4(block.value_begin + block.value_size), block.end);
  return block;
}

std::vector<Block> Children(const ByteView& bytes, const Block& parent) {
  std::vector<Block> children;
  std::size_t at = parent.children_begin;
  // A zero length is padding at the end of the list.
  while (at + kBlockHeaderSize <= parent.end && bytes.U16(at) != 0) {
    children.push_back(ReadBlock(bytes, at, parent.end));
    at = Align4(children.back().end);
  }
  return children;
}

std::optional<Block> Child(const ByteView& bytes, const Block& parent, std::string_view key) {
  for (Block& child : Children(bytes, parent)) {
    if (EqualsAsciiIgnoringCase(child.key, key)) return std::move(child);
  }
  return std::nullopt;
}

Block Root(const ByteView& bytes) {
  Block root = ReadBlock(bytes, 0, bytes.size());
  if (root.key != "VS_VERSION_INFO") throw DamagedFile();
  return root;
}

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t code_page = 0;
};

std::optional<Translation> FirstTranslation(const ByteView& bytes, const Block& root) {
  const std::optional<Block> var_info = Child(bytes, root, "VarFileInfo");
  if (!var_info) return std::nullopt;
  const std::optional<Block> table = Child(bytes, *var_info, "Translation");
  if (!table || table->value_size < 4) return std::nullopt;
  return Translation{bytes.U16(table->value_begin), bytes.U16(table->value_begin + 2)};
}

std::string TableName(Translation translation) {
  char name[16];
  std::snprintf(name, sizeof name, "%.4x%.4x", translation.language, translation.code_page);
  return name;
}

std::string StringInTable(const ByteView& bytes, const Block& root, const std::string& table_name,
                          std::string_view key) {
  const std::optional<Block> string_info = Child(bytes, root, "StringFileInfo");
  if (!string_info) return "";
  const std::optional<Block> table = Child(bytes, *string_info, table_name);
  if (!table) return "";
  const std::optional<Block> entry = Child(bytes, *table, key);
  if (!entry) return "";
  std::size_t after = 0;
  return ReadUtf16(bytes, entry->value_begin, entry->value_begin + entry->value_size, after);
}

}  // namespace

std::optional<FixedFileVersion> FixedVersionOfBlock(std::string_view block) {
  try {
    const ByteView bytes(block);
    const Block root = Root(bytes);
    if (root.value_size < kFixedFileInfoSize) return std::nullopt;
    if (bytes.U32(root.value_begin) != kFixedFileInfoSignature) return std::nullopt;
    return FixedFileVersion{bytes.U32(root.value_begin + 8), bytes.U32(root.value_begin + 12)};
  } catch (const DamagedFile&) {
    return std::nullopt;
  }
}

std::optional<std::string> VersionStringOfBlock(std::string_view block, std::string_view key) {
  try {
    const ByteView bytes(block);
    const Block root = Root(bytes);
    const std::optional<Translation> translation = FirstTranslation(bytes, root);
    if (!translation) return std::nullopt;
    return StringInTable(bytes, root, TableName(*translation), key);
  } catch (const DamagedFile&) {
    return std::nullopt;
  }
}

}  // namespace qel::platform
