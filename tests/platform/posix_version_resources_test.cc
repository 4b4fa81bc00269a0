#include "platform/posix/posix_version_resources.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/formats/byte_source.h"
#include "platform/formats/file_version_info.h"
#include "platform/posix/posix_files.h"
#include "testing/fixtures/pe_writer.h"
#include "testing/net/temp_dir.h"
#include "utils/file_version.h"

namespace qel::platform {
namespace {

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PosixVersionResourcesTest : public ::testing::Test {
 protected:
  std::string WritePe(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.File(name);
    qel::testing::WriteFileBytes(path, bytes);
    return path;
  }

  std::string Text(const std::string& path) { return FileVersionText(versions_, path); }

  net::TempDir folder_;
  PosixFiles files_;
  PosixVersionResources versions_{files_};
};

TEST_F(PosixVersionResourcesTest, ReadsAPeImagesVersionAndStrings) {
  qel::testing::PeVersionOptions options;
  options.file_version = {4, 1, 0, 7};
  options.strings = {{"SpecialBuild", "Updater"}};
  const std::string path = WritePe("VTKARUEXP.exe", qel::testing::BuildPeImage(options).bytes);
  EXPECT_EQ(Text(path), "4.1.0.7");
  EXPECT_EQ(versions_.ReadVersionString(path, "SpecialBuild"), "Updater");
  // A string missing from a readable table gives "", unlike a file that has no version information
  // at all, which raises.
  EXPECT_EQ(versions_.ReadVersionString(path, "PrivateBuild"), "");
}

TEST_F(PosixVersionResourcesTest, ReadsTheVersionNoteOfStampedPrograms) {
  EXPECT_EQ(Text(QEL_STAMPED_PROGRAM_PATH), "1.2.3.4");
  EXPECT_EQ(versions_.ReadVersionString(QEL_STAMPED_PROGRAM_PATH, "SpecialBuild"), "Updater");
  EXPECT_EQ(versions_.ReadVersionString(QEL_STAMPED_PROGRAM_PATH, "FileDescription"), "");
  // 65535.0.10.7 shows each part holding a full 16-bit value.
  EXPECT_EQ(Text(QEL_STAMPED_PROGRAM_WIDE_PATH), "65535.0.10.7");
  EXPECT_EQ(versions_.ReadVersionString(QEL_STAMPED_PROGRAM_WIDE_PATH, "FileDescription"),
            "Wide parts");
}

TEST_F(PosixVersionResourcesTest, FilesWithoutVersionInformationReadAsZeroWithoutRaising) {
  qel::testing::WriteFileBytes(folder_.File("notes.txt"), "MZ is not enough\n");
  qel::testing::WriteFileBytes(folder_.File("empty.exe"), "");
  qel::testing::PeImageFile truncated = qel::testing::BuildPeImage({});
  // Cuts the image ten bytes into its version block, so parsing runs past the end of the file.
  truncated.bytes.resize(truncated.version_block + 10);
  qel::testing::PeImageFile outside = qel::testing::BuildPeImage({});
  // Points the resource section's file offset far past the end of the image.
  qel::testing::PutU32(outside.bytes, outside.resource_raw_offset_field, 0x40000000);
  // The list also covers a missing file, the folder's empty name and the unstamped test child,
  // none of which may raise from the fixed-version reads.
  const std::string files[] = {
      folder_.File("notes.txt"),
      folder_.File("empty.exe"),
      folder_.File("missing.exe"),
      folder_.File(""),
      QEL_TEST_CHILD_PATH,
      WritePe("truncated.exe", truncated.bytes),
      WritePe("outside.exe", outside.bytes),
  };
  for (const std::string& file : files) {
    EXPECT_EQ(versions_.ReadFixedVersion(file), std::nullopt) << file;
    EXPECT_EQ(Text(file), "0.0.0.0") << file;
    EXPECT_THROW(versions_.ReadVersionString(file, "SpecialBuild"), Exception) << file;
  }
}

// The stamped program's bytes with its note's text changed in place.
class ElfNoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = ReadBytes(QEL_STAMPED_PROGRAM_PATH);
    ASSERT_NE(program_.find(kVersion), std::string::npos);
  }

  std::optional<FixedFileVersion> FixedWith(const std::string& version) {
    std::string bytes = program_;
    // Overwrites exactly version.size() bytes at the quoted version. Every case is nine
    // characters, like kVersion, so all other offsets in the program stay valid, with blanks
    // padding behind the closing quote.
    bytes.replace(bytes.find(kVersion), version.size(), version);
    StringByteSource source(bytes);
    return FixedVersionOf(source);
  }

  static constexpr char kVersion[] = "\"1.2.3.4\"";
  std::string program_;
};

TEST_F(ElfNoteTest, TakesOneToFourDecimalPartsOfTheVersionField) {
  struct Case {
    const char* version;  // nine characters, as the original
    std::optional<FixedFileVersion> fixed;
  };
  // Parts fill 16 bits each, with the first two in file_version_ms and the last two in
  // file_version_ls, and missing parts are zero. So "1.2" gives 0x00010002 and 0, and "7" gives
  // 0x00070000. A part of 70000 exceeds 16 bits and is rejected, as are a dash, an empty part, a
  // trailing dot and an empty string.
  const Case cases[] = {
      {"\"1.2.3.4\"", FixedFileVersion{0x00010002, 0x00030004}},
      {"\"1.2\"    ", FixedFileVersion{0x00010002, 0}},
      {"\"7\"      ", FixedFileVersion{0x00070000, 0}},
      {"\"1.2.3-4\"", std::nullopt},
      {"\"1.70000\"", std::nullopt},
      {"\"1..2.3\" ", std::nullopt},
      {"\"1.2.3.\" ", std::nullopt},
      {"\"\"       ", std::nullopt},
      {"\"1.2.3.4.5", std::nullopt},  // no longer JSON
      {"12345    ", std::nullopt},    // not a string
  };
  for (const Case& c : cases) {
    const std::optional<FixedFileVersion> fixed = FixedWith(c.version);
    ASSERT_EQ(fixed.has_value(), c.fixed.has_value()) << c.version;
    if (fixed) {
      EXPECT_EQ(fixed->file_version_ms, c.fixed->file_version_ms) << c.version;
      EXPECT_EQ(fixed->file_version_ls, c.fixed->file_version_ls) << c.version;
    }
  }
}

TEST_F(ElfNoteTest, DamagedOrTruncatedProgramsGiveNoVersionWithoutRaising) {
  for (std::size_t step = 1; step <= 256; ++step) {
    // Since step stops at 256, every length is shorter than the whole program, from about 1/257 of
    // it up to 256/257.
    const std::size_t length = program_.size() * step / 257;
    StringByteSource source(std::string_view(program_).substr(0, length));
    EXPECT_EQ(FixedVersionOf(source), std::nullopt) << "cut at " << length;
  }
  std::string no_sections = program_;
  // Everything else in the program is left intact, so the nullopt can only come from this one
  // header field.
  qel::testing::PutU32(no_sections, 0x28, 0xFFFFFFF0);  // section table far beyond the end
  StringByteSource beyond(no_sections);
  EXPECT_EQ(FixedVersionOf(beyond), std::nullopt);
}

}  // namespace
}  // namespace qel::platform
