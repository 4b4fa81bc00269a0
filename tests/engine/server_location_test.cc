// Where the server is, and how its configuration file is fetched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "tests/engine/engine_fixture.h"

namespace qel::engine_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// Helpers that place the three library files HTTPS needs and look for scratch copies of the server
// INI.
class ServerLocationTest : public EngineTest {
 protected:
  void AddTlsFiles() {
    for (const char* name : {"libeay32.dll", "ssleay32.dll", "msvcr120.dll"})
      fakes.files.AddFile(std::string(kFolder) + name, "");
  }
  // No file named like the scratch copies of the server INI is left.
  bool ScratchCopiesLeft() {
    for (const std::string& name : fakes.files.FileNames()) {
      if (name.starts_with("/program/temp") && name.ends_with(".ini")) return true;
    }
    return false;
  }
};

TEST_F(ServerLocationTest, HttpsNeedsAllThreeLibraryFiles) {
  // Each count from 0 to 3 uses its own fake file set, so files from one pass never reach the
  // next; only all three make IsHttpsInstalled true.
  for (int present = 0; present <= 3; ++present) {
    testing::FakeFiles own;
    own.SetProgramFile("/program/updater");
    const char* names[] = {"libeay32.dll", "ssleay32.dll", "msvcr120.dll"};
    for (int i = 0; i < present; ++i) own.AddFile(std::string("/program/") + names[i], "");
    platform::Platform p = fakes.With({.files = &own});
    TestDialog dialog(p, view, settings, {});
    // CreateForm is where IsHttpsInstalled is set.
    dialog.CreateForm();
    EXPECT_EQ(dialog.IsHttpsInstalled, present == 3) << present << " files";
  }
}

TEST_F(ServerLocationTest, ServerPathChoice) {
  struct Case {
    const char* parameter;
    const char* server_ini;
    const char* local_ini;
    bool tls_files;
    const char* expected;
  };
  // Precedence runs parameter, server INI, local INI, then the default, and an empty server value
  // falls through; with the library files present an http path becomes https, without them https
  // becomes http, and the path is trimmed and lower-cased.
  const Case cases[] = {
      {"SERVERPATH=http://param/", "SERVERPATH=http://server/", "SERVERPATH=http://local/", false, "http://param/"},
      {"", "SERVERPATH=http://server/", "SERVERPATH=http://local/", false, "http://server/"},
      {"", "SERVERPATH=", "SERVERPATH=http://local/", false, "http://local/"},
      {"", "", "", false, "http://default.host/updates/vantrellexpress/"},
      {"", "", "", true, "https://default.host/updates/vantrellexpress/"},
      {"serverpath=http://Host/Updates/", "", "", true, "https://host/updates/"},
      {"SERVERPATH=HTTPS://host/x/", "", "", false, "http://host/x/"},
      {"SERVERPATH= \thttp://host/x/ ", "", "", false, "http://host/x/"},
  };
  for (const Case& c : cases) {
    if (c.tls_files) AddTlsFiles();
    fakes.files.AddFile(kLocalIni, std::string("CONSOLE=\r\n") + c.local_ini);
    // An empty parameter means the run gets no arguments at all.
    auto dialog = MakeDialog(c.parameter[0] ? std::vector<std::string>{c.parameter} : std::vector<std::string>{});
    dialog->InitializeIt();
    dialog->ServerIniList().SetText(c.server_ini);
    EXPECT_EQ(dialog->GetServerPath(), c.expected) << c.parameter << " | " << c.server_ini << " | " << c.local_ini;
    // Removes the library files so the next case starts without them.
    for (const char* name : {"libeay32.dll", "ssleay32.dll", "msvcr120.dll"})
      fakes.files.Delete(std::string(kFolder) + name);
  }
}

TEST_F(ServerLocationTest, ValidServerIniIsLoadedAndItsScratchCopyRemoved) {
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=0\r\n");
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  // A server INI carrying the marker is used where it was found, so FUsingDefaultLocation stays
  // false.
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  EXPECT_EQ(dialog->ServerIniList().Values("FILECOUNT"), "0");
  EXPECT_FALSE(dialog->FUsingDefaultLocation);
  EXPECT_FALSE(ScratchCopiesLeft());
  // Neither a scratch copy nor a Temp folder is left after the load.
  EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl));
  EXPECT_TRUE(Contains(Log(*dialog), "Getting upgrade information."));
  EXPECT_TRUE(Contains(Log(*dialog), "Comparing versions"));
}

// The marker decides whether the file at the configured location is used.
TEST_F(ServerLocationTest, MarkerAnywhereCaseSensitive) {
  struct Case {
    const char* body;
    bool valid;
  };
  // The marker FOUNDIT may stand anywhere in the text, even inside a comment or a value, but only
  // in upper case; without it the INI at the default location is loaded, recognised here by its
  // FROM line.
  const Case cases[] = {
      {"FOUNDIT\r\n", true},
      {"X=FOUNDIT\r\n", true},
      {"FOUNDIT=1\r\n", true},
      {"; xFOUNDITx\r\n", true},
      {"foundit\r\n", false},
      {"FILECOUNT=0\r\n", false},
  };
  const std::string fallback = "https://default.host/updates/VantrellExpress/updater.ini";
  for (const Case& c : cases) {
    UseConsoleLocalIni();
    fakes.http.SetResponse(kServerIniUrl, testing::FakeHttpResponse::Ok(c.body));
    fakes.http.SetResponse(fallback, testing::FakeHttpResponse::Ok("FOUNDIT\r\nFROM=default\r\n"));
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    EXPECT_TRUE(dialog->DownloadAndLoadServerIni()) << c.body;
    EXPECT_EQ(dialog->FUsingDefaultLocation, !c.valid) << c.body;
    EXPECT_EQ(dialog->ServerIniList().Values("FROM"), c.valid ? "" : "default") << c.body;
  }
}

TEST_F(ServerLocationTest, RetryAtTheDefaultLocationIsAnnouncedInRed) {
  UseVisualLocalIni();
  fakes.http.SetResponse(kServerIniUrl, testing::FakeHttpResponse::Ok("nothing here"));
  fakes.http.SetResponse("https://default.host/updates/VantrellExpress/updater.ini",
                         testing::FakeHttpResponse::Ok("FOUNDIT\r\nSERVERPATH=http://mirror/\r\n"));
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl, "https://default.host/updates/VantrellExpress/updater.ini"));
  const auto lines = dialog->Form().Lines("ProgressMemo");
  // The retry line in the progress memo must be shown in red.
  const std::string retry =
      "Connected to server - configuration file was not found or is incorrect. - Will attempt to connect to the "
      "default server location.";
  bool found = false;
  for (const platform::StatusLine& line : lines) {
    if (line.text == retry) {
      found = true;
      EXPECT_EQ(line.color, platform::Color::kRed);
    }
  }
  EXPECT_TRUE(found);
  EXPECT_FALSE(ScratchCopiesLeft());
  // The file downloads of the run follow the server INI from the default location.
  EXPECT_EQ(dialog->GetServerPath(), "http://mirror/");
}

// When the default location also lacks the marker the load raises, leaving FUsingDefaultLocation
// set and no scratch copy behind.
TEST_F(ServerLocationTest, DefaultLocationWithoutMarkerFailsTheUpdate) {
  UseConsoleLocalIni();
  fakes.http.SetResponse(kServerIniUrl, testing::FakeHttpResponse::Ok("x"));
  fakes.http.SetResponse("https://default.host/updates/VantrellExpress/updater.ini",
                         testing::FakeHttpResponse::Ok("y"));
  auto dialog = MakeDialog({"DEBUG"});
  dialog->InitializeIt();
  EXPECT_THAT([&] { dialog->DownloadAndLoadServerIni(); },
              ThrowsMessage<Exception>(
                  "Connected to server at default location - configuration file was not found or is incorrect. "
                  "Update server may be being updated. Please try again later. If this problem persists, please "
                  "call support."));
  EXPECT_TRUE(dialog->FUsingDefaultLocation);
  EXPECT_FALSE(ScratchCopiesLeft());
}

TEST_F(ServerLocationTest, FailedDownloadRaisesWithoutRetry) {
  UseConsoleLocalIni();
  // An HTTP error raises at once; unlike a missing marker it sends no request to the default
  // location and leaves the server list empty.
  fakes.http.SetResponse(kServerIniUrl, testing::FakeHttpResponse::Status(404, "Not Found", "no"));
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  EXPECT_THROW(dialog->DownloadAndLoadServerIni(), Exception);
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl));
  EXPECT_EQ(dialog->ServerIniList().Count(), 0u);
  EXPECT_FALSE(ScratchCopiesLeft());
}

TEST_F(ServerLocationTest, TheScratchCopyNeverTakesTheNameOfAnExistingFile) {
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=0\r\n");
  // The name the first draw gives, learnt from a run with the same seed.
  std::string drawn;
  {
    // The probe runs under DEBUG so that its log file records the scratch name it drew.
    auto probe = MakeDialog({"DEBUG"});
    probe->InitializeIt();
    probe->DownloadAndLoadServerIni();
    const std::string log = *fakes.files.Content("/program/updater.log");
    const auto at = log.find("Download Dest = temp");
    ASSERT_NE(at, std::string::npos) << log;
    // "Download Dest = " is 16 characters, so the name runs from just after it through the end of
    // ".ini"; its length is the end of ".ini" minus that start.
    drawn = log.substr(at + 16, log.find(".ini", at) + 4 - at - 16);
  }
  // A file of that name now exists, so the second run's draw must pass over it and leave its
  // content intact.
  fakes.files.AddFile(std::string(kFolder) + drawn, "a file of the user's");

  auto dialog = MakeDialog({"DEBUG"});
  dialog->InitializeIt();
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  EXPECT_EQ(fakes.files.Content(std::string(kFolder) + drawn), "a file of the user's");
}

// Each load fetches from the current server path, so the second call follows the SERVERPATH of the
// first server INI.
TEST_F(ServerLocationTest, RestartedUpdateUsesTheServerPathOfTheLastServerIni) {
  UseVisualLocalIni();
  ServeServerIni("SERVERPATH=http://next/\r\nFILECOUNT=0\r\n");
  fakes.http.SetResponse("http://next/updater.ini", testing::FakeHttpResponse::Ok("FOUNDIT\r\nFILECOUNT=0\r\n"));
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  dialog->DownloadAndLoadServerIni();
  dialog->DownloadAndLoadServerIni();
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl, "http://next/updater.ini"));
}

}  // namespace
}  // namespace qel::engine_test
