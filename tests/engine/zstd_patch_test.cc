// Applying a zstd patch: the new file from the earlier one, and every way a
// patch can be wrong.
#include "engine/zstd_patch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "configuration/patch_offers.h"
#include "platform/error.h"
#include "testing/fakes/fake_files.h"
#include "testing/fixtures/noise.h"
#include "tests/engine/zstd_patch_maker.h"

namespace qel::engine_test {
namespace {

using ::testing::HasSubstr;

class ApplyZstdPatchTest : public ::testing::Test {
 protected:
  ApplyZstdPatchTest() {
    // An earlier and a new build that share most of their bytes, apart.
    reference = fixtures::Noise(300000, 1);
    result = reference.substr(0, 100000) + fixtures::Noise(5000, 2) + reference.substr(100000);
    result.replace(250000, 3000, fixtures::Noise(3000, 3));
    patch = MakeZstdPatch(reference, result, configuration::PatchWindowLog(reference.size(), result.size()));
  }
  // Applies `p` to `reference` into "/result"; the message it raises, or
  // "" when it did not raise.
  std::string Apply(const std::string& p, std::uint64_t size) {
    files.AddFile("/patch", p);
    try {
      const std::unique_ptr<platform::OutputFile> out = files.Create("/result");
      ApplyZstdPatch(reference, *files.Open("/patch"), *out, size);
      out->Close();
    } catch (const Exception& error) {
      return error.Message();
    }
    return "";
  }

  testing::FakeFiles files;
  std::string reference, result, patch;
};

TEST_F(ApplyZstdPatchTest, MakesTheNewFileFromTheEarlierOne) {
  ASSERT_LT(patch.size(), result.size() / 20);
  EXPECT_EQ(Apply(patch, result.size()), "");
  EXPECT_EQ(files.Content("/result"), result);
}

TEST_F(ApplyZstdPatchTest, RefusesWhatIsNotOnePatchOfTheListedSize) {
  std::string flipped = patch;
  flipped[patch.size() / 2] ^= 0x20;
  const int window_log = configuration::PatchWindowLog(reference.size(), result.size());
  struct Case {
    const char* what;
    std::string patch;
    std::uint64_t size;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", result.size(), "the patch ends before its frame does"},
      {"cut short", patch.substr(0, patch.size() - 10), result.size(), "the patch ends before its frame does"},
      {"a byte changed", flipped, result.size(), "the patch does not decode: "},
      {"not zstd", std::string(5000, 'x'), result.size(), "the patch does not decode: Unknown frame descriptor"},
      {"data after the frame", patch + "x", result.size(), "the patch has data after its frame"},
      // A second frame would not see the earlier file.
      {"two frames", patch + patch, result.size(), "the patch has data after its frame"},
      {"makes more than listed", patch, result.size() - 1,
       "the patch makes more than the 304999 bytes its entry lists"},
      {"makes less than listed", patch, result.size() + 1, "the patch makes 305000 bytes where its entry lists 305001"},
      // A frame may not make the decoder hold a larger window than the two
      // files need, whatever it makes.
      {"window above the files", MakeZstdPatch(reference, result, window_log + 1, false), result.size(),
       "the patch does not decode: Frame requires too much memory for decoding"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(Apply(c.patch, c.size), HasSubstr(c.error)) << c.what;
  }
}

TEST_F(ApplyZstdPatchTest, StopsWritingAtTheFirstByteTooMany) {
  // Within the window the listed size allows.
  const std::string big = fixtures::Noise(500000, 4);
  const std::string to_big = MakeZstdPatch(reference, big, configuration::PatchWindowLog(reference.size(), big.size()));
  EXPECT_THAT(Apply(to_big, 1000), HasSubstr("makes more than the 1000 bytes"));
  EXPECT_LE(files.Content("/result")->size(), 1000u);
}

}  // namespace
}  // namespace qel::engine_test
