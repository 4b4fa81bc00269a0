/*
 * Exercises the reading of a version resource from PE images that the fixture writer builds in
 * memory. Fixed and String wrap the bytes in a StringByteSource and call FixedVersionOf or
 * VersionStringOf. Versioned gives a common set of builder options that each test then varies:
 * header kind, translation, string-table name, or no resource at all. The later tests damage
 * single fields at offsets the builder records in PeImageFile, truncate the image, overwrite every
 * byte, and count the bytes read through SparseSource to check how far the reader looks.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/formats/byte_source.h"
#include "platform/formats/file_version_info.h"
#include "testing/fixtures/pe_writer.h"

namespace qel::platform {
namespace {

using qel::testing::BuildPeImage;
using qel::testing::PeImageFile;
using qel::testing::PeVersionOptions;
using qel::testing::PutU16;
using qel::testing::PutU32;

// Gives nullopt when the reader finds no usable fixed version information.
std::optional<FixedFileVersion> Fixed(const std::string& bytes) {
  StringByteSource source(bytes);
  return FixedVersionOf(source);
}

std::optional<std::string> String(const std::string& bytes, const std::string& key) {
  StringByteSource source(bytes);
  return VersionStringOf(source, key);
}

// The four 16-bit parts of the file version, plus three strings, one of which holds non-ASCII
// bytes that must come back byte for byte.
PeVersionOptions Versioned(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  PeVersionOptions options;
  options.file_version = {a, b, c, d};
  options.strings = {{"CompanyName", "Quellwright"},
                     {"FileDescription", "Vantrell\xC2\xAE Express \xF0\x9F\x93\xA6"},
                     {"SpecialBuild", "Updater"}};
  return options;
}

TEST(PeVersionReaderTest, ReadsTheFileVersionWordsOfBothHeaderKinds) {
  // Covers both the 32-bit optional header and the PE32+ layout, which places the data directories
  // at a different offset.
  for (bool wide : {false, true}) {
    PeVersionOptions options = Versioned(4, 65535, 0, 1207);
    options.pe32_plus = wide;
    const std::optional<FixedFileVersion> fixed = Fixed(BuildPeImage(options).bytes);
    ASSERT_TRUE(fixed) << "PE32+ " << wide;
    // The high word carries the first part and the low word the second: 4 gives 0x0004 and 65535
    // gives 0xFFFF, so together 0x0004FFFF. The second doubleword likewise packs 0 and 1207
    // (0x04B7).
    EXPECT_EQ(fixed->file_version_ms, 0x0004FFFFu) << "PE32+ " << wide;
    EXPECT_EQ(fixed->file_version_ls, 0x000004B7u) << "PE32+ " << wide;
  }
}

TEST(PeVersionReaderTest, ReadsStringsOfTheFirstTranslationsTable) {
  const std::string image = BuildPeImage(Versioned(1, 2, 3, 4)).bytes;
  EXPECT_EQ(String(image, "SpecialBuild"), "Updater");
  // The key is matched ignoring case.
  EXPECT_EQ(String(image, "specialbuild"), "Updater");
  EXPECT_EQ(String(image, "FileDescription"), "Vantrell\xC2\xAE Express \xF0\x9F\x93\xA6");
  // A key that is missing from an existing table yields an empty string, not nullopt.
  EXPECT_EQ(String(image, "Comments"), "");
}

TEST(PeVersionReaderTest, AnImageWithoutTranslationHasNoStringsButKeepsItsVersion) {
  PeVersionOptions options = Versioned(1, 2, 3, 4);
  // Removes only the translation entry. The table is named explicitly, so a string table is still
  // present.
  options.translation.reset();
  options.table_name = "040904B0";
  const std::string image = BuildPeImage(options).bytes;
  // With no translation, no table is selected, and VersionStringOf gives nullopt, while the fixed
  // part is still read.
  EXPECT_EQ(String(image, "SpecialBuild"), std::nullopt);
  EXPECT_TRUE(Fixed(image));
}

TEST(PeVersionReaderTest, WithoutTheTranslationsTableTheStringsAreEmpty) {
  PeVersionOptions other_language = Versioned(1, 2, 3, 4);
  other_language.table_name = "040704B0";
  PeVersionOptions no_strings = Versioned(1, 2, 3, 4);
  no_strings.string_table = false;
  // One image has a table under a name other than the one the translation selects, and the other
  // has no table at all. In both, the string comes back empty rather than nullopt. Streaming
  // string_table tells the two apart in a failure message.
  for (const PeVersionOptions& options : {other_language, no_strings}) {
    const std::string image = BuildPeImage(options).bytes;
    EXPECT_EQ(String(image, "SpecialBuild"), "") << options.string_table;
    EXPECT_TRUE(Fixed(image)) << options.string_table;
  }
}

TEST(PeVersionReaderTest, AnImageWithoutVersionResourceHasNoVersionInformation) {
  PeVersionOptions options = Versioned(1, 2, 3, 4);
  options.version_resource = false;
  const std::string image = BuildPeImage(options).bytes;
  // Without the resource, both readers give nullopt.
  EXPECT_EQ(Fixed(image), std::nullopt);
  EXPECT_EQ(String(image, "SpecialBuild"), std::nullopt);
}

TEST(PeVersionReaderTest, DamagedHeadersAndOffsetsGiveNoVersion) {
  struct Case {
    const char* damage;
    void (*apply)(PeImageFile&);
  };
  // Each case overwrites one header field, offset, or size, and must lead to nullopt rather than
  // to a read elsewhere. In the resource format, the high bit of an entry marks a subdirectory, so
  // 0x80000000 points a subdirectory back at offset zero, the root.
  const Case cases[] = {
      {"PE header beyond the file",
       [](PeImageFile& f) { PutU32(f.bytes, f.new_header_field, 0xFFFFFFF0); }},
      {"PE header inside the DOS header",
       [](PeImageFile& f) { PutU32(f.bytes, f.new_header_field, 2); }},
      {"resource data beyond the file",
       [](PeImageFile& f) { PutU32(f.bytes, f.resource_raw_offset_field, 0x7FFFFFFF); }},
      {"version data outside every section",
       [](PeImageFile& f) { PutU32(f.bytes, f.data_rva_field, 0x00900000); }},
      {"version data overflowing the address space",
       [](PeImageFile& f) { PutU32(f.bytes, f.data_rva_field, 0xFFFFFFFF); }},
      {"version data larger than its section",
       [](PeImageFile& f) { PutU32(f.bytes, f.data_size_field, 0xFFFFFFFF); }},
      {"type directory looping to the root",
       [](PeImageFile& f) { PutU32(f.bytes, f.type_entry_field, 0x80000000u); }},
      {"type directory beyond the section",
       [](PeImageFile& f) { PutU32(f.bytes, f.type_entry_field, 0x80FFFFF0u); }},
      {"version block longer than its data",
       [](PeImageFile& f) { PutU16(f.bytes, f.version_block, 0xFFFF); }},
      {"version block shorter than its header",
       [](PeImageFile& f) { PutU16(f.bytes, f.version_block, 2); }},
      {"fixed information without its signature",
       [](PeImageFile& f) { PutU32(f.bytes, f.version_block + 40, 0x12345678); }},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh image, so that damages never combine.
    PeImageFile image = BuildPeImage(Versioned(1, 2, 3, 4));
    c.apply(image);
    EXPECT_EQ(Fixed(image.bytes), std::nullopt) << c.damage;
  }
}

TEST(PeVersionReaderTest, ATruncatedImageGivesNoVersionUntilTheVersionBlockIsWhole) {
  const PeImageFile image = BuildPeImage(Versioned(1, 2, 3, 4));
  // The end of the version block is its offset in the image plus the size of the block built from
  // the same options.
  const std::size_t block_end =
      image.version_block + qel::testing::BuildVersionInfoBlock(Versioned(1, 2, 3, 4)).size();
  // Every prefix shorter than block_end must give nullopt, and every longer one must succeed, so
  // nothing after the version block is needed.
  for (std::size_t length = 0; length < image.bytes.size(); ++length) {
    const std::optional<FixedFileVersion> fixed = Fixed(image.bytes.substr(0, length));
    if (length < block_end) {
      EXPECT_EQ(fixed, std::nullopt) << "cut at " << length;
    } else {
      EXPECT_TRUE(fixed) << "cut at " << length;
    }
  }
}

TEST(PeVersionReaderTest, NoSingleDamagedByteMakesTheReaderRaiseOrStray) {
  const PeImageFile image = BuildPeImage(Versioned(1, 2, 3, 4));
  for (std::size_t at = 0; at < image.bytes.size(); ++at) {
    // Three values at each offset give three reads per byte for each reader. None of them may
    // throw.
    for (char value : {'\x00', '\x7F', '\xFF'}) {
      std::string damaged = image.bytes;
      damaged[at] = value;
      EXPECT_NO_THROW(Fixed(damaged)) << "byte " << at;
      EXPECT_NO_THROW(String(damaged, "SpecialBuild")) << "byte " << at;
    }
  }
}

// The image's bytes at the start of a source of any size, zeros after them.
class SparseSource final : public ByteSource {
 public:
  // head_ holds the real image, while size_ is what Size reports, which may be far larger.
  SparseSource(std::string head, std::uint64_t size) : head_(std::move(head)), size_(size) {}
  std::uint64_t Size() override { return size_; }

 protected:
  // Returns exactly length bytes: it copies from head_ where the offset falls inside it and leaves
  // zeros beyond. size_ is not consulted here.
  std::string ReadAt(std::uint64_t offset, std::size_t length) override {
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length && offset + i < head_.size(); ++i) {
      bytes[i] = head_[static_cast<std::size_t>(offset + i)];
    }
    return bytes;
  }

 private:
  std::string head_;
  std::uint64_t size_;
};

TEST(PeVersionReaderTest, ReadsTheSameFewBytesWhateverTheFileSize) {
  const std::string image = BuildPeImage(Versioned(1, 2, 3, 4)).bytes;
  SparseSource small(image, image.size());
  // A source of 2^40 bytes with the same head as an exact-size one.
  SparseSource huge(image, std::uint64_t{1} << 40);
  ASSERT_TRUE(FixedVersionOf(small));
  ASSERT_TRUE(FixedVersionOf(huge));
  // Equal counts show that the reader's reads follow offsets in the headers, not the file's size.
  // Fewer bytes than the image shows that it skips the parts it does not need.
  EXPECT_EQ(huge.bytes_read(), small.bytes_read());
  EXPECT_LT(huge.bytes_read(), image.size());
}

}  // namespace
}  // namespace qel::platform
