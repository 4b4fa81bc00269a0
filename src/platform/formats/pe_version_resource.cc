#include "platform/formats/pe_version_resource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qel::platform {
namespace {

constexpr std::uint64_t kDosHeaderSize = 64;
constexpr std::uint64_t kNewHeaderOffsetField = 0x3C;
constexpr std::uint64_t kCoffHeaderSize = 20;
constexpr std::uint16_t kPe32Magic = 0x10B;
constexpr std::uint16_t kPe32PlusMagic = 0x20B;
constexpr std::uint32_t kResourceDirectoryIndex = 2;
constexpr std::uint64_t kSectionHeaderSize = 40;
constexpr std::uint32_t kVersionResourceType = 16;
constexpr std::uint32_t kSubdirectoryFlag = 0x80000000u;
constexpr std::uint64_t kDirectoryHeaderSize = 16;
constexpr std::uint64_t kDirectoryEntrySize = 8;
constexpr std::uint64_t kDataEntrySize = 16;
// A version block states its length in 16 bits.
constexpr std::uint32_t kMaxVersionBlockSize = 0xFFFF;

struct Section {
  std::uint32_t virtual_address = 0;
  std::uint32_t raw_size = 0;
  std::uint32_t raw_offset = 0;
};

struct DataDirectory {
  std::uint32_t rva = 0;
  std::uint32_t size = 0;
};

class PeImage {
 public:
  explicit PeImage(ByteSource& source) : source_(source) {}

  // False when the source is not a PE image or lacks a resource directory.
  bool ReadHeaders();
  std::optional<std::string> VersionResource();

 private:
  std::optional<DataDirectory> ResourceDirectory(std::uint64_t optional_header,
                                                 std::uint16_t optional_size);
  // The file offset of `length` bytes at `rva`, which must lie in one
  // section's raw data.
  std::uint64_t FileOffset(std::uint64_t rva, std::uint64_t length) const;
  std::string ReadRva(std::uint64_t rva, std::uint64_t length) {
    return source_.Read(FileOffset(rva, length), static_cast<std::size_t>(length));
  }
  // The entry of the directory at `offset` (from the resource directory's
  // start) with `id`, or its first entry when `id` is absent.
  std::optional<std::uint32_t> DirectoryEntry(std::uint32_t offset,
                                              std::optional<std::uint32_t> id);

  ByteSource& source_;
  std::vector<Section> sections_;
  DataDirectory resources_;
};

bool PeImage::ReadHeaders() {
  if (source_.Size() < kDosHeaderSize) return false;
  const std::string dos = source_.Read(0, kDosHeaderSize);
  if (dos.compare(0, 2, "MZ") != 0) return false;
  const std::uint64_t pe_header = ByteView(dos).U32(kNewHeaderOffsetField);
  const std::string header = source_.Read(pe_header, 4 + kCoffHeaderSize);
  if (header.compare(0, 4, std::string("PE\0\0", 4)) != 0) return false;
  const ByteView coff(std::string_view(header).substr(4));
  const std::uint16_t section_count = coff.U16(2);
  const std::uint16_t optional_size = coff.U16(16);
  const std::uint64_t optional_header = pe_header + 4 + kCoffHeaderSize;
  const std::optional<DataDirectory> resources = ResourceDirectory(optional_header, optional_size);
  if (!resources) return false;
  resources_ = *resources;
  const std::string table =
      source_.Read(optional_header + optional_size, section_count * kSectionHeaderSize);
  const ByteView entries(table);
  for (std::uint64_t i = 0; i < section_count; ++i) {
    const std::uint64_t at = i * kSectionHeaderSize;
    sections_.push_back({entries.U32(at + 12), entries.U32(at + 16), entries.U32(at + 20)});
  }
  return true;
}

std::optional<DataDirectory> PeImage::ResourceDirectory(std::uint64_t optional_header,
                                                        std::uint16_t optional_size) {
  const std::string bytes = source_.Read(optional_header, optional_size);
  const ByteView header(bytes);
  const std::uint16_t magic = header.U16(0);
  if (magic != kPe32Magic && magic != kPe32PlusMagic) throw DamagedFile();
  const std::uint64_t count_field = magic == kPe32Magic ? 92 : 108;
  if (header.U32(count_field) <= kResourceDirectoryIndex) return std::nullopt;
  const std::uint64_t entry = count_field + 4 + kResourceDirectoryIndex * 8;
  const DataDirectory directory{header.U32(entry), header.U32(entry + 4)};
  if (directory.rva == 0 || directory.size == 0) return std::nullopt;
  return directory;
}

std::uint64_t PeImage::FileOffset(std::uint64_t rva, std::uint64_t length) const {
  for (const Section& section : sections_) {
    if (rva < section.virtual_address) continue;
    const std::uint64_t into = rva - section.virtual_address;
    if (into < section.raw_size && length <= section.raw_size - into) {
      return section.raw_offset + into;
    }
  }
  throw DamagedFile();
}

std::optional<std::uint32_t> PeImage::DirectoryEntry(std::uint32_t offset,
                                                     std::optional<std::uint32_t> id) {
  const std::uint64_t directory = std::uint64_t{resources_.rva} + offset;
  const std::string header = ReadRva(directory, kDirectoryHeaderSize);
  const std::uint64_t named = ByteView(header).U16(12);
  const std::uint64_t ids = ByteView(header).U16(14);
  if (named + ids == 0) return std::nullopt;
  const std::string bytes =
      ReadRva(directory + kDirectoryHeaderSize, (named + ids) * kDirectoryEntrySize);
  const ByteView entries(bytes);
  if (!id) return entries.U32(4);
  // Named entries come first; ids are never looked up among them.
  for (std::uint64_t i = named; i < named + ids; ++i) {
    if (entries.U32(i * kDirectoryEntrySize) == *id)
      return entries.U32(i * kDirectoryEntrySize + 4);
  }
  return std::nullopt;
}

std::optional<std::string> PeImage::VersionResource() {
  // Type, then name, then language; the first two lead to subdirectories,
  // the last to the data entry.
  const std::optional<std::uint32_t> type = DirectoryEntry(0, kVersionResourceType);
  if (!type || !(*type & kSubdirectoryFlag)) return std::nullopt;
  const std::optional<std::uint32_t> name = DirectoryEntry(*type & ~kSubdirectoryFlag, {});
  if (!name || !(*name & kSubdirectoryFlag)) return std::nullopt;
  const std::optional<std::uint32_t> language = DirectoryEntry(*name & ~kSubdirectoryFlag, {});
  if (!language || (*language & kSubdirectoryFlag)) return std::nullopt;
  const std::string data_entry = ReadRva(std::uint64_t{resources_.rva} + *language, kDataEntrySize);
  const std::uint32_t data_rva = ByteView(data_entry).U32(0);
  const std::uint32_t data_size = ByteView(data_entry).U32(4);
  return ReadRva(data_rva, std::min(data_size, kMaxVersionBlockSize));
}

}  // namespace

std::optional<std::string> ReadPeVersionResource(ByteSource& source) {
  try {
    PeImage image(source);
    if (!image.ReadHeaders()) return std::nullopt;
    return image.VersionResource();
  } catch (const DamagedFile&) {
    return std::nullopt;
  }
}

}  // namespace qel::platform
