// vtx-sign patch: a patch from each listed file's earlier version, written
// beside the new files, and its keys in the configuration.
#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>

#include "signing/sha256.h"
#include "testing/fixtures/noise.h"
#include "tests/tools/vtx_sign_fixture.h"
#include "utils/text_utils.h"

namespace qel::tools_test {
namespace {

using ::testing::HasSubstr;


class PatchTest : public VtxSignTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Path("new"));
    std::filesystem::create_directories(Path("old"));
    std::filesystem::create_directories(Path("older"));
    old_app = fixtures::Noise(200000, 1);
    older_app = old_app;
    older_app.replace(150000, 2000, fixtures::Noise(2000, 2));
    new_app = old_app.substr(0, 50000) + fixtures::Noise(3000, 3) + old_app.substr(50000);
    Write("old/app.exe", old_app);
    Write("older/app.exe", older_app);
    Write("new/app.exe", new_app);
    Write("old/same.txt", "same");
    Write("new/same.txt", "same");
    Write("new/fresh.txt", "fresh");
    // Nothing in common: a patch would be no smaller.
    Write("old/other.bin", fixtures::Noise(5000, 4));
    Write("new/other.bin", fixtures::Noise(5000, 5));
  }
  ToolRun Patch(const std::string& earlier = "old") {
    return Run({"patch", Path("new/server.ini"), Path("new"), Path(earlier)});
  }
  std::string PatchName(const std::string& earlier) const {
    return "app.exe." + signing::Sha256Hex(earlier).substr(0, 16) + ".patch";
  }
  // What `zstd --patch-from` makes of the patch and the earlier file.
  std::string ApplyWithZstdTool(const std::string& patch_name, const std::string& earlier) {
    const std::string command = "zstd -q -f -d --long=31 --patch-from=" + Path(earlier) + " " +
                                Path("new/" + patch_name) + " -o " + Path("applied");
    if (std::system(command.c_str()) != 0) return "<zstd failed>";
    return Read("applied");
  }

  std::string old_app, older_app, new_app;
};

TEST_F(PatchTest, PatchesEachChangedFileWithAnEarlierVersion) {
  const std::string before =
      "FOUNDIT\r\nFILECOUNT=4\r\nFILE0NAME=same.txt\r\nFILE1NAME=app.exe\r\nFILE1SIZE=1\r\nFILE1VERSION=2.0.0.0\r\n"
      "FILE2NAME=fresh.txt\r\nFILE3NAME=other.bin\r\n";
  Write("new/server.ini", before);
  const ToolRun run = Patch();
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string name = PatchName(old_app);
  const std::string patch = Read("new/" + name);
  ASSERT_FALSE(patch.empty());
  EXPECT_LT(patch.size(), new_app.size() / 10);
  // The keys follow the entry's size line; every other byte stays.
  EXPECT_EQ(Read("new/server.ini"),
            "FOUNDIT\r\nFILECOUNT=4\r\nFILE0NAME=same.txt\r\nFILE1NAME=app.exe\r\nFILE1SIZE=1\r\n"
            "FILE1PATCHCOUNT=1\r\nFILE1PATCH0FROM=" +
                signing::Sha256Hex(old_app) + "\r\nFILE1PATCH0NAME=" + name + "\r\nFILE1PATCH0SHA256=" +
                signing::Sha256Hex(patch) + "\r\nFILE1PATCH0SIZE=" + std::to_string(patch.size()) +
                "\r\nFILE1VERSION=2.0.0.0\r\nFILE2NAME=fresh.txt\r\nFILE3NAME=other.bin\r\n");
  EXPECT_TRUE(ApplyWithZstdTool(name, "old/app.exe") == new_app);
  EXPECT_THAT(run.out, HasSubstr("same.txt: unchanged"));
  EXPECT_THAT(run.out, HasSubstr("fresh.txt: no earlier version"));
  EXPECT_THAT(run.out, HasSubstr("other.bin: a patch would be no smaller than the file; none made"));
  for (const auto& file : std::filesystem::directory_iterator(Path("new"))) {
    EXPECT_TRUE(file.path().extension() != ".patch" || file.path().filename() == name) << file.path();
  }
}

// Patches from several earlier versions sit side by side; a patch from the
// same earlier version again takes its offer's place.
TEST_F(PatchTest, EachEarlierVersionHasOneOffer) {
  Write("new/server.ini", "FOUNDIT\nFILECOUNT=1\nFILE0NAME=app.exe\n");
  ASSERT_EQ(Patch("old").exit_status, 0);
  ASSERT_EQ(Patch("older").exit_status, 0);
  ASSERT_EQ(Patch("old").exit_status, 0);
  const std::string text = Read("new/server.ini");
  EXPECT_THAT(text, HasSubstr("FILE0PATCHCOUNT=2\n"));
  EXPECT_THAT(text, HasSubstr("FILE0PATCH0FROM=" + signing::Sha256Hex(old_app) + "\n"));
  EXPECT_THAT(text, HasSubstr("FILE0PATCH1FROM=" + signing::Sha256Hex(older_app) + "\n"));
  EXPECT_EQ(ReplaceAll(text, "FILE0PATCH0", "").size(), text.size() - 4 * 11) << text;
  EXPECT_TRUE(ApplyWithZstdTool(PatchName(older_app), "older/app.exe") == new_app);
}

TEST_F(PatchTest, RefusesAndLeavesTheConfigurationAsItWas) {
  struct Case {
    const char* what;
    std::string configuration;
    int exit_status;
    const char* error;
  };
  const Case cases[] = {
      {"a listed file missing", "FOUNDIT\nFILECOUNT=2\nFILE0NAME=app.exe\nFILE1NAME=gone.exe\n", 1, "gone.exe"},
      {"an unsafe name", "FOUNDIT\nFILECOUNT=1\nFILE0NAME=../app.exe\n", 1, "FILE0NAME"},
      {"PATCHCOUNT not a count", "FOUNDIT\nFILECOUNT=1\nFILE0NAME=app.exe\nFILE0PATCHCOUNT=x\n", 1,
       "FILE0PATCHCOUNT that is not a count"},
  };
  for (const Case& c : cases) {
    Write("new/server.ini", c.configuration);
    const ToolRun run = Patch();
    EXPECT_EQ(run.exit_status, c.exit_status) << c.what;
    EXPECT_THAT(run.err, HasSubstr(c.error)) << c.what;
    EXPECT_EQ(Read("new/server.ini"), c.configuration) << c.what;
  }
  EXPECT_EQ(Run({"patch", Path("new/server.ini"), Path("new")}).exit_status, 2);
}

}  // namespace
}  // namespace qel::tools_test
