// Pure rules of the engine: names, server path, status texts, the run
// decision and size lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/comparison_flags.h"
#include "engine/file_names.h"
#include "engine/run_decision.h"
#include "engine/status_messages.h"
#include "platform/error.h"

namespace qel {
namespace {

using ::testing::ThrowsMessage;

// The name ends at the first point, so "Updater.Test.exe" gives "Updater"; the folder keeps its
// trailing separator, with either "/" or "\\"; a bare name has an empty folder.
TEST(ProgramNamesTest, NameIsTheFileNameUpToItsFirstPoint) {
  struct Case {
    const char* file;
    const char* prog_name;
    const char* folder;
  };
  const Case cases[] = {
      {"/opt/vtx/Updates/Updater.Test.exe", "Updater", "/opt/vtx/Updates/"},
      {"/opt/vtx/VantrellExpressUpdater", "VantrellExpressUpdater", "/opt/vtx/"},
      {"/opt/my folder/up.exe", "up", "/opt/my folder/"},
      {"C:\\Vantrell\\Updates\\VantrellExpressUpdater.exe", "VantrellExpressUpdater", "C:\\Vantrell\\Updates\\"},
      {"updater", "updater", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProgNameOf(c.file), c.prog_name) << c.file;
    EXPECT_EQ(ProgramFolderOf(c.file), c.folder) << c.file;
  }
}

// A drive letter without a separator, as in "C:setup.exe", counts as relative, as do plain
// relative paths and the empty string.
TEST(ProgramNamesTest, AbsolutePathsStartAtARootAShareOrADriveRoot) {
  const std::pair<const char*, bool> cases[] = {
      {"/opt/vtx/setup", true},        {"\\\\server\\share\\setup.exe", true},
      {"\\setup.exe", true},          {"C:\\Vantrell\\setup.exe", true},
      {"d:/vantrell/setup.exe", true}, {"C:setup.exe", false},
      {"setup.exe", false},            {"Admin\\Client\\install.ini", false},
      {"", false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(IsAbsolutePath(path), absolute) << path;
}

// The flag alone picks the scheme, whatever the path says, and the whole path is lowered; with two
// URLs separated by a space each gets the scheme; spaces around the path are kept.
TEST(ServerPathTest, SchemeFollowsTheTlsFilesAndLettersAreLowered) {
  struct Case {
    const char* path;
    bool https;
    const char* expected;
  };
  const Case cases[] = {
      {"http://Host/Updates/", true, "https://host/updates/"},
      {"HTTPS://host/x/", false, "http://host/x/"},
      {"https://host/x/", true, "https://host/x/"},
      {"http://host/x/", false, "http://host/x/"},
      {"http://a/ http://b/", true, "https://a/ https://b/"},
      {" http://host/x/ ", false, " http://host/x/ "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApplyServerScheme(c.path, c.https), c.expected) << c.path << " https=" << c.https;
  }
  EXPECT_EQ(DefaultUpdateServerPath("updates.example"), "https://updates.example/updates/VantrellExpress/");
}

// Steps 1 to 10 except 3 have texts; for steps 1 and 2 the name "configuration file" in any letter
// case gets its own text, while step 4 keeps the name as given.
TEST(StatusMessagesTest, TextsOfEveryStep) {
  struct Case {
    int step;
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {1, "setup.exe", "Downloading setup.exe."},
      {2, "setup.exe", "Successfully downloaded setup.exe"},
      {4, "setup.exe", "No newer version of setup.exe is available."},
      {5, "setup.exe", "Running setup.exe"},
      {6, "setup.exe", "Finished running setup.exe"},
      {7, "", "VTX UPDATED"},
      {8, "setup.exe", "setup.exe did not complete execution."},
      {9, "", "VTX NOT UPDATED"},
      {10, "", "Update could not successfully complete."},
      {1, "Configuration File", "Getting upgrade information."},
      {2, "configuration file", "Comparing versions"},
      {4, "Configuration File", "No newer version of Configuration File is available."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BaseStatusMessage(c.step, c.file), c.expected) << "step " << c.step << " " << c.file;
  }
}

// Steps 0, 3, -1 and 11 each throw the same programming-error text.
TEST(StatusMessagesTest, UnknownStepIsAProgrammingError) {
  for (int step : {0, 3, -1, 11}) {
    EXPECT_THAT([step] { BaseStatusMessage(step, "x"); },
                ThrowsMessage<Exception>("Programming error: Could not find status type in get status message."))
        << "step " << step;
  }
}

// run says whether to start the program, already_ran whether it was skipped because it ran before,
// and consulted_local_ini whether RAN and EXECUTE were read; "TRUE" and "ALWAYS" match only in
// upper case, so "true" neither runs nor counts as already ran.
TEST(RunDecisionTest, DecisionTable) {
  struct Case {
    int flags;
    const char* ran;
    const char* execute;
    bool run;
    bool already_ran;
    bool consulted;
  };
  // cfvRunNow runs even alongside cfvDoNotRun or cfvBlocked; cfvBlocked alone stops the run even
  // with ALWAYS; in these cases the local INI is not read.
  const Case cases[] = {
      // Run once (EXECUTE empty or any other text).
      {cfvNoNewer, "", "", true, false, true},
      {cfvNoNewer, "FALSE", "", true, false, true},
      {cfvNoNewer, "TRUE", "", false, true, true},
      {cfvNoNewer, "true", "", false, false, true},
      {cfvNoNewer, "maybe", "ONCE", false, false, true},
      {cfvDownload, "FALSE", "", true, false, true},
      {cfvNoNewer | cfvDoNotRun, "", "", false, false, true},
      // ALWAYS, compared exactly.
      {cfvNoNewer, "TRUE", "ALWAYS", true, false, true},
      {cfvNoNewer, "maybe", "ALWAYS", true, false, true},
      {cfvNoNewer, "TRUE", "always", false, true, true},
      {cfvNoNewer | cfvDoNotRun, "TRUE", "ALWAYS", false, false, true},
      {cfvNoNewer | cfvDoNotRun, "FALSE", "ALWAYS", false, false, true},
      // The flags that settle it without the local INI.
      {cfvRunNow, "TRUE", "", true, false, false},
      {cfvRunNow | cfvDoNotRun, "TRUE", "", true, false, false},
      {cfvBlocked, "", "ALWAYS", false, false, false},
      {cfvBlocked | cfvRunNow, "TRUE", "", true, false, false},
  };
  for (const Case& c : cases) {
    const RunDecision d = DecideRun(c.flags, c.ran, c.execute);
    const std::string where = "flags " + std::to_string(c.flags) + " RAN '" + c.ran + "' EXECUTE '" + c.execute + "'";
    EXPECT_EQ(d.run, c.run) << where;
    EXPECT_EQ(d.already_ran, c.already_ran) << where;
    EXPECT_EQ(d.consulted_local_ini, c.consulted) << where;
  }
}

TEST(DownloadSizeLineTest, BytesBelowOneKilobyteOtherwiseRoundedKilobytes) {
  struct Case {
    std::int32_t total;
    const char* line;
  };
  const Case cases[] = {
      {0, "Downloading 0 Bytes."},
      {1023, "Downloading 1023 Bytes."},
      {1024, "Downloading 1 KBytes."},
      {1535, "Downloading 1 KBytes."},
      {1536, "Downloading 2 KBytes."},
      {2147483647, "Downloading 2097152 KBytes."},
  };
  for (const Case& c : cases) EXPECT_EQ(DownloadSizeLine(c.total), c.line) << c.total;
}

}  // namespace
}  // namespace qel
