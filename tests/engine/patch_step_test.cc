// A listed file made from the copy in the program folder and a patch, and
// the whole download whenever the patch cannot be used.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "configuration/patch_offers.h"
#include "signing/sha256.h"
#include "testing/fixtures/noise.h"
#include "tests/engine/engine_fixture.h"
#include "tests/engine/zstd_patch_maker.h"

namespace qel::engine_test {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kApp = "/program/app.exe";
constexpr const char* kPatchUrl = "http://server/app.exe.from1";
constexpr const char* kFullUrl = "http://server/app.exe";

class PatchStepTest : public EngineTest {
 protected:
  // The old build is 200000 bytes. The new build keeps that size and differs only in the 4000
  // bytes starting at offset 1000. The patch is made from the old build to the new one, with a
  // window sized from both lengths.
  PatchStepTest() {
    old_build = fixtures::Noise(200000, 7);
    new_build = old_build;
    new_build.replace(1000, 4000, fixtures::Noise(4000, 8));
    patch = MakeZstdPatch(old_build, new_build, configuration::PatchWindowLog(old_build.size(), new_build.size()));
  }

  // The configuration: app.exe at 2.0.0.0, with its digest and size unless
  // `with_digest` is false, and one patch with `patch_lines` overriding the
  // patch's own keys (the first line with a name wins).
  std::string Configuration(const std::string& patch_lines = "", bool with_digest = true) const {
    // With EXECUTE=NEVER the updated file is placed but not started, which is why the success test
    // expects FILE0RAN=FALSE in the local ini.
    std::string text = "FILECOUNT=1\r\nFILE0NAME=app.exe\r\nFILE0VERSION=2.0.0.0\r\nFILE0EXECUTE=NEVER\r\n";
    if (with_digest) {
      text +=
          "FILE0SHA256=" + signing::Sha256Hex(new_build) + "\r\nFILE0SIZE=" + std::to_string(new_build.size()) + "\r\n";
    }
    // The override lines come before the patch's own keys, so an overriding FROM line is read
    // first. The default FROM is the old build's digest, which ties the patch to the copy placed
    // by Run.
    return text + "FILE0PATCHCOUNT=1\r\n" + patch_lines + "FILE0PATCH0FROM=" + signing::Sha256Hex(old_build) +
           "\r\nFILE0PATCH0NAME=app.exe.from1\r\nFILE0PATCH0SHA256=" + signing::Sha256Hex(patch) +
           "\r\nFILE0PATCH0SIZE=" + std::to_string(patch.size()) + "\r\n";
  }
  // Runs the loop over `configuration` with the earlier build in place.
  std::unique_ptr<TestDialog> Run(const std::string& configuration) {
    fakes.files.AddFile(kApp, old_build);
    fakes.versions.SetVersion(kApp, 1, 0, 0, 0);
    UseConsoleLocalIni();
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    dialog->ServerIniList().SetText(configuration);
    dialog->DownloadAndRunFiles();
    return dialog;
  }
  // Each fallback reason is logged on a line starting with this prefix. The fallback test requires
  // exactly one such line per run.
  std::vector<std::string> PatchLines(TestDialog& dialog) {
    std::vector<std::string> lines;
    for (const std::string& line : Log(dialog)) {
      if (line.starts_with("The patch for app.exe")) lines.push_back(line);
    }
    return lines;
  }
  // Only the program's own files and the updated one remain.
  void ExpectNoScratchFiles() {
    // Both spellings are checked because the path test is case-sensitive.
    for (const std::string& name : fakes.files.FileNames()) {
      EXPECT_THAT(name, Not(HasSubstr("/program/temp"))) << name;
      EXPECT_THAT(name, Not(HasSubstr("/program/Temp"))) << name;
    }
  }

 public:
  // What the table of faults arranges.
  using EngineTest::ServeFile;
  using EngineTest::settings;
  // These are public so the lambdas in FallbackCases can replace the patch or the settings before
  // the configuration is built.
  std::string old_build, new_build, patch;
};

TEST_F(PatchStepTest, PatchMakesTheFileWithoutItsWholeDownload) {
  // Only the patch is served, so a correct file can only have come from applying it.
  ServeFile("app.exe.from1", patch);
  auto dialog = Run(Configuration());
  EXPECT_EQ(fakes.files.Content(kApp), new_build);
  EXPECT_THAT(Requested(), ::testing::Contains(kPatchUrl));
  EXPECT_THAT(Requested(), Not(::testing::Contains(kFullUrl)));
  EXPECT_THAT(Log(*dialog), ::testing::Contains("Downloading a patch for app.exe."));
  EXPECT_THAT(Log(*dialog), ::testing::Contains("Successfully downloaded app.exe"));
  EXPECT_THAT(PatchLines(*dialog), IsEmpty());
  EXPECT_THAT(LocalIni(), HasSubstr("FILE0RAN=FALSE"));
  EXPECT_FALSE(dialog->EndedOnError());
  ExpectNoScratchFiles();
}

// Whatever goes wrong with a patch, the same run fetches the whole file,
// says so once, and does not end on an error.
struct FallbackCase {
  const char* what;
  // This runs before Configuration is called, so any patch it replaces is the one whose digest and
  // size the entry lists.
  std::function<void(PatchStepTest&)> arrange;
  std::string patch_lines;
  const char* reason;
};

// The vector is built once and kept static, and its size sets the range of test parameters below.
const std::vector<FallbackCase>& FallbackCases() {
  static const std::vector<FallbackCase> cases = {
      {"no patch from the copy here", [](PatchStepTest&) {},
       "FILE0PATCH0FROM=" + signing::Sha256Hex("another build") + "\r\n", "no patch is made from the copy here"},
      {"patch missing on the server", [](PatchStepTest&) {}, "", "the patch app.exe.from1 could not be downloaded"},
      {"patch is not the listed one", [](PatchStepTest& t) { t.ServeFile("app.exe.from1", t.patch.substr(1) + "x"); },
       "", "the patch app.exe.from1 is not the one its entry lists: its SHA-256 is"},
      {"patch longer than listed", [](PatchStepTest& t) { t.ServeFile("app.exe.from1", t.patch + "x"); }, "",
       "the patch app.exe.from1 could not be downloaded"},
      {"broken patch, listed as it is",
       [](PatchStepTest& t) {
         // Flipping one bit in the middle of the patch keeps its length. Because the entry is
         // built afterwards, its digest and size match, so only decoding can fail.
         t.patch[t.patch.size() / 2] ^= 0x20;
         t.ServeFile("app.exe.from1", t.patch);
       },
       "", "the patch does not decode"},
      {"patch makes a longer file",
       [](PatchStepTest& t) {
         // This patch turns the old build into 200001 bytes, one more than the 200000 the entry
         // lists as FILE0SIZE.
         t.patch =
             MakeZstdPatch(t.old_build, t.old_build + "!", configuration::PatchWindowLog(t.old_build.size(), 300000));
         t.ServeFile("app.exe.from1", t.patch);
       },
       "", "the patch makes more than the 200000 bytes its entry lists"},
      {"patch makes other bytes of the listed size",
       [](PatchStepTest& t) {
         // This patch rebuilds the old build unchanged, so the result has the listed size but not
         // the listed digest.
         t.patch = MakeZstdPatch(t.old_build, t.old_build,
                                 configuration::PatchWindowLog(t.old_build.size(), t.old_build.size()));
         t.ServeFile("app.exe.from1", t.patch);
       },
       "", "what it made is not the listed file: its SHA-256 is"},
      {"copy above MaxPatchReferenceBytes",
       [](PatchStepTest& t) {
         // The limit is one byte below the 200000-byte copy, so the copy is just too large to use
         // as the patch's source.
         t.settings.MaxPatchReferenceBytes = 199999;
         t.ServeFile("app.exe.from1", t.patch);
       },
       "", "the file is larger than MaxPatchReferenceBytes, 199999 bytes"},
  };
  return cases;
}

class PatchFallbackTest : public PatchStepTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(PatchFallbackTest, FetchesTheWholeFileAndSaysWhyOnce) {
  const FallbackCase& c = FallbackCases()[GetParam()];
  SCOPED_TRACE(c.what);
  // The whole file is served before arrange runs, so every case has the full download to fall back
  // on.
  ServeFile("app.exe", new_build);
  c.arrange(*this);
  auto dialog = Run(Configuration(c.patch_lines));
  EXPECT_EQ(fakes.files.Content(kApp), new_build);
  EXPECT_THAT(Requested(), ::testing::Contains(kFullUrl));
  const std::vector<std::string> lines = PatchLines(*dialog);
  // An assert is used so lines[0] is only read when the single line exists.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(c.reason));
  EXPECT_THAT(lines[0], HasSubstr("; downloading the whole file."));
  EXPECT_FALSE(dialog->EndedOnError());
  ExpectNoScratchFiles();
}

// There is one instance per index into FallbackCases, from 0 up to its size.
INSTANTIATE_TEST_SUITE_P(Faults, PatchFallbackTest, ::testing::Range<std::size_t>(0, FallbackCases().size()));

// A result that could not be checked is never used: without the entry's
// digest the whole file comes without a word, with it the patch.
TEST_F(PatchStepTest, PatchIsUsedOnlyWhenTheEntryListsItsDigest) {
  ServeFile("app.exe", new_build);
  ServeFile("app.exe.from1", patch);
  // With with_digest false, the result of a patch could not be checked, so the patch URL must not
  // even be requested.
  auto without_digest = Run(Configuration("", false));
  EXPECT_THAT(Requested(), Not(::testing::Contains(kPatchUrl)));
  EXPECT_THAT(PatchLines(*without_digest), IsEmpty());
  EXPECT_EQ(fakes.files.Content(kApp), new_build);

  // Requested() keeps accumulating across both runs of this fixture, so a count of 1 for the full
  // URL means the second run did not fetch it.
  auto with_digest = Run(Configuration());
  EXPECT_THAT(Requested(), ::testing::Contains(kPatchUrl));
  EXPECT_EQ(CountOf(Requested(), kFullUrl), 1) << "only the run without the digest fetched the whole file";
  EXPECT_EQ(fakes.files.Content(kApp), new_build);
}

}  // namespace
}  // namespace qel::engine_test
