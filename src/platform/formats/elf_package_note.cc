/*
 * Finds the package metadata note of an ELF file. ReadHeader checks the identification bytes and
 * records the class, byte order and the place, entry size and count of the section header table;
 * PackageNote relies on these, so ReadHeader must run first. PackageNote reads the whole table,
 * and for each note section NoteIn walks its notes until one has the package note type and owner.
 * ReadElfPackageMetadata turns a DamagedFile from any bounds check into nullopt.
 */
#include "platform/formats/elf_package_note.h"

#include <cstdint>
#include <string_view>

namespace qel::platform {
namespace {

constexpr std::uint64_t kIdentSize = 16;
constexpr std::uint64_t kHeader64Size = 64;
constexpr std::uint64_t kHeader32Size = 52;
constexpr char kClass32 = 1;
constexpr char kClass64 = 2;
constexpr char kLittleEndian = 1;
constexpr char kBigEndian = 2;
constexpr std::uint32_t kNoteSection = 7;
constexpr std::uint32_t kPackageNoteType = 0xcafe1a7e;
// The owner is compared over four bytes, including its terminating zero.
constexpr std::string_view kPackageNoteOwner{"FDO\0", 4};
constexpr std::uint64_t kMaxNoteSectionSize = 64 * 1024;
// Far beyond any real section header, small enough to bound the table read.
constexpr std::uint64_t kMaxSectionHeaderSize = 256;

struct NoteArea {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t alignment = 0;
};

// For example, AlignUp(13, 4) is 16. The alignment is always 4 or 8 here, never 0.
std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

class ElfFile {
 public:
  explicit ElfFile(ByteSource& source) : source_(source) {}

  // False when the source is not an ELF file.
  bool ReadHeader();
  std::optional<std::string> PackageNote();

 private:
  std::optional<NoteArea> NoteSection(const ByteView& table, std::uint64_t index) const;
  std::optional<std::string> NoteIn(const NoteArea& area);

  ByteSource& source_;
  bool wide_ = false;
  bool big_endian_ = false;
  std::uint64_t section_table_ = 0;
  std::uint64_t section_size_ = 0;
  std::uint64_t section_count_ = 0;
};

bool ElfFile::ReadHeader() {
  // A file shorter than the identification bytes is simply not ELF, so false is returned rather
  // than DamagedFile.
  if (source_.Size() < kIdentSize) return false;
  const std::string ident = source_.Read(0, kIdentSize);
  if (ident.compare(0, 4,
                    "\x7f"
                    "ELF") != 0)
    return false;
  if (ident[4] != kClass32 && ident[4] != kClass64) return false;
  if (ident[5] != kLittleEndian && ident[5] != kBigEndian) return false;
  wide_ = ident[4] == kClass64;
  big_endian_ = ident[5] == kBigEndian;
  // Re-reads the full header for its class from offset 0; a file too short for it raises
  // DamagedFile through Read.
  const std::string bytes = source_.Read(0, wide_ ? kHeader64Size : kHeader32Size);
  const ByteView header(bytes, big_endian_);
  // These are the standard ELF header fields: the section header table offset (0x28 or 0x20),
  // entry size (0x3A or 0x2E) and entry count (0x3C or 0x30).
  section_table_ = wide_ ? header.U64(0x28) : header.U32(0x20);
  section_size_ = header.U16(wide_ ? 0x3A : 0x2E);
  section_count_ = header.U16(wide_ ? 0x3C : 0x30);
  return true;
}

std::optional<NoteArea> ElfFile::NoteSection(const ByteView& table, std::uint64_t index) const {
  // In both classes the section type is at +4. The offset, size and alignment are at 24/32/48 in
  // 64-bit entries and at 16/20/32 in 32-bit ones.
  const std::uint64_t at = index * section_size_;
  if (table.U32(at + 4) != kNoteSection) return std::nullopt;
  if (wide_) return NoteArea{table.U64(at + 24), table.U64(at + 32), table.U64(at + 48)};
  return NoteArea{table.U32(at + 16), table.U32(at + 20), table.U32(at + 32)};
}

std::optional<std::string> ElfFile::NoteIn(const NoteArea& area) {
  // An oversized section is skipped without being read, and the search goes on with the next
  // section.
  if (area.size > kMaxNoteSectionSize) return std::nullopt;
  // Notes are padded to 4 bytes, or to 8 in sections aligned to 8.
  const std::uint64_t padding = area.alignment == 8 ? 8 : 4;
  const std::string bytes = source_.Read(area.offset, static_cast<std::size_t>(area.size));
  const ByteView notes(bytes, big_endian_);
  std::uint64_t at = 0;
  // Stops once fewer than 12 bytes of note header remain. A name or descriptor that runs past the
  // section end makes Sub raise DamagedFile, which ends the whole search.
  while (at + 12 <= notes.size()) {
    const std::uint64_t name_size = notes.U32(at);
    const std::uint64_t desc_size = notes.U32(at + 4);
    const std::uint32_t type = notes.U32(at + 8);
    const std::uint64_t name_at = at + 12;
    // With at 0 and name_size 4, the name starts at 12 and the descriptor at AlignUp(16, 4) = 16.
    const std::uint64_t desc_at = AlignUp(name_at + name_size, padding);
    const std::string_view name = notes.Sub(name_at, name_size);
    const std::string_view desc = notes.Sub(desc_at, desc_size);
    if (type == kPackageNoteType && name == kPackageNoteOwner) {
      // The text is cut at the first zero byte; a descriptor without one is returned whole.
      return std::string(desc.substr(0, desc.find('\0')));
    }
    // The next note starts after the padded descriptor, so at grows by at least 12 on each pass.
    at = desc_at + AlignUp(desc_size, padding);
  }
  return std::nullopt;
}

std::optional<std::string> ElfFile::PackageNote() {
  if (section_count_ == 0) return std::nullopt;
  // The lower bounds (56 and 36) cover the furthest field NoteSection reads in each class. The
  // upper bound, with at most 65535 entries, caps the table read at about 16 MiB.
  if (section_size_ < (wide_ ? 56u : 36u) || section_size_ > kMaxSectionHeaderSize) {
    throw DamagedFile();
  }
  // A table lying outside the file raises DamagedFile through Read.
  const std::string bytes =
      source_.Read(section_table_, static_cast<std::size_t>(section_count_ * section_size_));
  const ByteView table(bytes, big_endian_);
  for (std::uint64_t i = 0; i < section_count_; ++i) {
    const std::optional<NoteArea> area = NoteSection(table, i);
    if (!area) continue;
    std::optional<std::string> note = NoteIn(*area);
    if (note) return note;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadElfPackageMetadata(ByteSource& source) {
  try {
    ElfFile file(source);
    if (!file.ReadHeader()) return std::nullopt;
    return file.PackageNote();
  } catch (const DamagedFile&) {
    return std::nullopt;
  }
}

}  // namespace qel::platform
