// Pure rules of the engine: names, server path, status texts, the run
// decision, server INI names and size lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/comparison_flags.h"
#include "engine/entry_names.h"
#include "engine/file_names.h"
#include "engine/run_decision.h"
#include "engine/status_messages.h"
#include "platform/error.h"

namespace qel {
namespace {

using ::testing::ThrowsMessage;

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

TEST(StatusMessagesTest, UnknownStepIsAProgrammingError) {
  for (int step : {0, 3, -1, 11}) {
    EXPECT_THAT([step] { BaseStatusMessage(step, "x"); },
                ThrowsMessage<Exception>("Programming error: Could not find status type in get status message."))
        << "step " << step;
  }
}

TEST(RunDecisionTest, DecisionTable) {
  struct Case {
    int flags;
    const char* ran;
    const char* execute;
    bool run;
    bool already_ran;
    bool consulted;
  };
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

// One rule on every system: a name that Windows would read as another file,
// a device, a stream or a pattern is refused on Linux too.
TEST(ServerIniNamesTest, OnlyPlainNamesOfTheProgramFolderAreSafe) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"setup.exe", true},
      {"VantrellExpressScriptUpdater.exe", true},
      {"my file.txt", true},
      {" leading blank.txt", true},
      {"..hidden", true},
      {"a..b", true},
      {"CONSOLE.txt", true},
      {"com10.txt", true},
      {"nul1.txt", true},
      {"lpt.txt", true},
      {"my~file.txt", true},
      {"x~1y.txt", true},
      {"~", true},
      {"r\xc3\xa9sum\xc3\xa9.txt", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../evil", false},
      {"..\\evil.exe", false},
      {"sub/file", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\x", false},
      {"C:evil.exe", false},
      {"c:\\windows\\x.exe", false},
      {"bad\tname", false},
      {"bad\x7fname", false},
      {"say\"hi\".exe", false},
      // Wildcards to Windows' lookups, streams, pipes.
      {"a<b.txt", false},
      {"a>b.txt", false},
      {"setup.exe:payload", false},
      {"a|b", false},
      {"what?.txt", false},
      {"*.exe", false},
      // Windows drops a trailing dot or blank.
      {"VantrellExpressUpdater_Deployment.ini.", false},
      {"setup.exe ", false},
      {"setup.exe. .", false},
      // Devices, with any extension and in any case.
      {"CON", false},
      {"con.txt", false},
      {"Prn.log", false},
      {"aux", false},
      {"NUL.tar.gz", false},
      {"NUL .txt", false},
      {"com1.txt", false},
      {"COM9", false},
      {"com0.ini", false},
      {"LPT1", false},
      {"lpt9.txt", false},
      {"COM\xc2\xb9.txt", false},
      {"lpt\xc2\xb3", false},
      {"CONIN$", false},
      {"conout$.txt", false},
      // Short names of other files.
      {"PROGRA~1", false},
      {"VANTRE~1.INI", false},
      {"setup~12.exe", false},
      {"a.b~3.c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSafeServerFileName(c.name), c.safe) << "'" << c.name << "'";
}

TEST(ServerIniNamesTest, TheProgramsOwnNamesAreNotAnEntrysToGive) {
  const std::vector<std::string> own = OwnStateFileNames("VantrellExpressUpdater", "qelUpdateStarterNew");
  struct Case {
    const char* name;
    bool permitted;
  };
  const Case cases[] = {
      {"setup.exe", true},
      {"temp.ini", true},
      {"temp123456.ini", true},
      {"Temperature", true},
      {"keep.ini.tmp1-2", true},
      {"VantrellExpressUpdater.exe", true},
      {"libeay32.dll", true},
      // Scratch files and the temporaries of atomic saves.
      {"Temp", false},
      {"TEMP", false},
      {"temp123.ini", false},
      {"temp123.ini.sig", false},
      {"TEMP7.INI.SIG", false},
      {"temp99999.ini.sig", false},
      {".VantrellExpressUpdater_Local.ini.tmp4242-0", false},
      {".anything.tmp1-2", false},
      // State files, in any case.
      {"VantrellExpressUpdater_Local.ini", false},
      {"qelupdatestarternew_local.INI", false},
      {"VantrellExpressUpdater_Deployment.ini", false},
      {"VantrellExpressUpdater.log", false},
      {"VantrellExpressUpdater.lock", false},
      {"VantrellExpressUpdater.scratch", false},
      {"VantrellExpressUpdaterParams.ini", false},
      // What the program loads.
      {"VantrellExpressUpdaterView.so", false},
      {"VERSION.dll", false},
      {"msftedit.DLL", false},
      // Unsafe in itself.
      {"com1.txt", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPermittedEntryName(c.name, own), c.permitted) << "'" << c.name << "'";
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
