/*
 * Checks the Windows version-resource reader against PE images that the fixture builder writes
 * into a temporary folder. Each image is built from PeVersionOptions, so a test changes one option
 * and observes the result. The options are the format, the translation, the table name, the
 * signature and whether a resource exists at all. ReadFixedVersion yields an optional fixed
 * version. ReadVersionString yields the string, an empty string for an absent key, or throws when
 * the file has no version information.
 */
#include "platform/win32/win32_version_resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/error.h"
#include "testing/fixtures/pe_writer.h"
#include "tests/platform/win32/test_support.h"

namespace qel::platform {
namespace {

using ::testing::ThrowsMessage;
using testing::BuildPeImage;
using testing::PeVersionOptions;

class Win32VersionResourcesTest : public ::testing::Test {
 protected:
  // A PE image of `options` in the folder; its path with "/" separators, as
  // the logic may join them.
  std::string WriteImage(const std::string& name, const PeVersionOptions& options) {
    testing::WriteFileBytes(folder_.File(name), BuildPeImage(options).bytes);
    return folder_.Path() + "/" + name;
  }

  TempFolder folder_;
  // One reader serves every image a test writes, including both formats in the loop below.
  Win32VersionResources versions_;
};

TEST_F(Win32VersionResourcesTest, ReadsTheFixedVersionAndTheFirstTranslationsStrings) {
  PeVersionOptions options;
  options.file_version = {1, 2, 3, 4};
  options.strings = {{"SpecialBuild", "Updater"}, {"FileDescription", "\xC3\x9C" "berall \xE2\x82\xAC"}};
  // The same options are written as a PE32 and a PE32+ image under different names, so both header
  // layouts must give identical results.
  for (const bool pe32_plus : {false, true}) {
    options.pe32_plus = pe32_plus;
    const std::string image = WriteImage(pe32_plus ? "wide.exe" : "narrow.exe", options);
    const std::optional<FixedFileVersion> fixed = versions_.ReadFixedVersion(image);
    ASSERT_TRUE(fixed.has_value()) << image;
    // The most significant pair holds the first two parts: 1 << 16 | 2 gives 0x00010002; the least
    // significant pair holds 3 and 4 the same way.
    EXPECT_EQ(fixed->file_version_ms, 0x00010002u);
    EXPECT_EQ(fixed->file_version_ls, 0x00030004u);
    EXPECT_EQ(versions_.ReadVersionString(image, "SpecialBuild"), "Updater");
    // Non-ASCII bytes must come back unchanged, byte for byte.
    EXPECT_EQ(versions_.ReadVersionString(image, "FileDescription"), "\xC3\x9C" "berall \xE2\x82\xAC");
    EXPECT_EQ(versions_.ReadVersionString(image, "Comments"), "") << "a key the table lacks";
  }
}

// The only string sits in a table whose name does not match the translation listed first, so the
// lookup yields an empty string instead of searching other tables.
TEST_F(Win32VersionResourcesTest, StringsComeFromTheTableOfTheFirstTranslation) {
  PeVersionOptions options;
  options.translation = std::make_pair(std::uint16_t{0x0407}, std::uint16_t{0x04E4});
  options.table_name = "040904B0";
  options.strings = {{"SpecialBuild", "elsewhere"}};
  const std::string image = WriteImage("other.exe", options);
  EXPECT_EQ(versions_.ReadVersionString(image, "SpecialBuild"), "");
}

// No case has readable string information, so ReadVersionString always throws with the path in its
// message; only the image whose sole defect is the missing translation still yields a fixed
// version.
TEST_F(Win32VersionResourcesTest, FilesWithoutVersionInformationHaveNone) {
  struct Case {
    const char* name;
    std::function<std::string()> make;
    bool has_fixed;
  };
  const Case cases[] = {
      {"a missing file", [&] { return folder_.File("none.exe"); }, false},
      {"a text file",
       [&] {
         testing::WriteFileBytes(folder_.File("readme.txt"), "plain text");
         return folder_.File("readme.txt");
       },
       false},
      {"an image without a version resource",
       [&] {
         PeVersionOptions options;
         options.version_resource = false;
         return WriteImage("icon.exe", options);
       },
       false},
      {"a damaged signature",
       [&] {
         PeVersionOptions options;
         options.signature = 0x12345678;
         // The translation is dropped here too, so that, compared with the last case, the bad
         // signature alone is what loses the fixed version.
         options.translation.reset();
         return WriteImage("damaged.exe", options);
       },
       false},
      {"no translation table",
       [&] {
         PeVersionOptions options;
         options.translation.reset();
         return WriteImage("untranslated.exe", options);
       },
       true},
  };
  for (const Case& c : cases) {
    const std::string path = c.make();
    EXPECT_EQ(versions_.ReadFixedVersion(path).has_value(), c.has_fixed) << c.name;
    EXPECT_THAT([&] { versions_.ReadVersionString(path, "SpecialBuild"); },
                ThrowsMessage<Exception>("No version information in " + path))
        << c.name;
  }
}

}  // namespace
}  // namespace qel::platform
