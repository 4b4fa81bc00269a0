// Signed updates: the configuration's signature and rules, and the check of
// every listed file before it is placed or run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/error.h"
#include "signing/base64.h"
#include "signing/sha256.h"
#include "signing/signing_key.h"
#include "tests/engine/engine_fixture.h"
#include "testing/fakes/files_wrapper.h"
#include "utils/text_utils.h"

namespace qel::engine_test {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::ThrowsMessage;

// The fallback location: when the configured server's configuration is refused, the dialog retries
// here, so tests serve it when they want the retry to succeed or to be refused again.
constexpr const char* kDefaultIniUrl = "https://default.host/updates/VantrellExpress/updater.ini";
// The bytes served as setup.exe; Configuration lists their SHA-256 and size, so any served body
// that differs from these bytes disagrees with its entry.
constexpr const char* kSetup = "#!/bin/sh\necho installed\n";

// Each fixture generates its own key and installs its public half as the deployment's setting, so
// configurations signed with `key` verify and those signed by any other key do not.
class SignedUpdateTest : public EngineTest {
 protected:
  // The setting holds the Base64 of the raw public key; tests that need no key or a broken one
  // overwrite it after construction.
  SignedUpdateTest() { settings.UpdateSigningPublicKey = signing::EncodeBase64(key.RawPublicKey()); }

  // A configuration that lists setup.exe (waited for) with its digest and size.
  static std::string Configuration(const std::string& manifest_lines = "MANIFESTVERSION=5\r\n",
                                   const std::string& setup = kSetup) {
    // Lines end in CRLF and the FOUNDIT marker comes first; `manifest_lines` goes before
    // CONFIGNAME so a test can add EXPIRES, or pass "" to leave out MANIFESTVERSION, while the
    // digest and size are always computed from `setup` and so match it by construction.
    return "FOUNDIT\r\n" + manifest_lines + "CONFIGNAME=updater\r\nFILECOUNT=1\r\nFILE0NAME=setup.exe\r\n" +
           "FILE0VERSION=1.0.0.0\r\n" +
           "FILE0WAIT=1000\r\nFILE0SHA256=" + signing::Sha256Hex(setup) + "\r\nFILE0SIZE=" +
           std::to_string(setup.size()) + "\r\n";
  }
  // The signature covers the exact bytes given, so any later edit to the configuration, even one
  // trailing space, no longer verifies against it.
  std::string SignatureOf(const std::string& bytes) { return signing::EncodeBase64(key.Sign(bytes)) + "\r\n"; }
  // Serves `configuration` with `signature` at `url` (and its ".sig").
  void Serve(const std::string& url, const std::string& configuration, const std::string& signature) {
    fakes.http.SetResponse(url, testing::FakeHttpResponse::Ok(configuration));
    // The signature is looked up at the configuration's URL with ".sig" appended, as the request
    // order in the first test shows.
    fakes.http.SetResponse(url + ".sig", testing::FakeHttpResponse::Ok(signature));
  }
  void ServeSigned(const std::string& configuration) {
    // Only the configured server is served; the default location is left unserved, so a refusal
    // here has no fallback that succeeds.
    Serve(kServerIniUrl, configuration, SignatureOf(configuration));
  }

  // A member initialiser, so every test gets a fresh key that no other test shares.
  signing::SigningKey key = signing::SigningKey::Generate();
};

TEST_F(SignedUpdateTest, SignedConfigurationIsLoadedAndItsVersionKeptAtOnce) {
  UseConsoleLocalIni();
  ServeSigned(Configuration());
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  // Returns true only after the signature, the marker and the rules have all passed.
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  EXPECT_EQ(dialog->ServerIniList().Values("FILE0NAME"), "setup.exe");
  // The first location was accepted, so the dialog never fell back to the default one.
  EXPECT_FALSE(dialog->FUsingDefaultLocation);
  // Exactly two requests, in this order: the configuration first, then its signature.
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl, std::string(kServerIniUrl) + ".sig"));
  // On disk before the run ends, so that a run that fails later keeps it.
  EXPECT_THAT(LocalIni(), HasSubstr("SIGNEDMANIFESTVERSION=5"));
  // The scratch files the load writes must not outlive it; no name containing /program/temp may
  // remain, even after success.
  for (const std::string& name : fakes.files.FileNames()) EXPECT_THAT(name, Not(HasSubstr("/program/temp"))) << name;
}

// Every refusal is retried at the default location, and the error names why
// the last one was refused; a refused configuration is never loaded.
TEST_F(SignedUpdateTest, RefusedConfigurations) {
  struct Case {
    const char* name;
    std::string configuration;
    std::string signature;  // "" serves no signature file
    // Lines put into the local ini before the run, such as a kept SIGNEDMANIFESTVERSION, or "" for
    // none.
    const char* local_ini;
    // The value set as UpdateSigningPublicKey for the case; "" means the deployment has no key.
    std::string key_setting;
    // Expected both in the thrown message (for the default location) and in the first error line
    // (for the configured server).
    const char* reason;
  };
  const std::string good = Configuration();
  const std::string other_key = signing::EncodeBase64(signing::SigningKey::Generate().RawPublicKey());
  // Kept aside because the loop overwrites the setting for every case, and most cases need the
  // good one back.
  const std::string setting = settings.UpdateSigningPublicKey;
  std::string flipped = good;
  // Index 20 falls inside the MANIFESTVERSION key, so the text changes while the signature still
  // covers `good`; only the signature check can catch it.
  flipped[20] ^= 0x01;
  // Signed correctly, so the refusal can only come from the expiry rule.
  const std::string expired = Configuration("MANIFESTVERSION=5\r\nEXPIRES=2024-01-02T03:04:05Z\r\n");
  const std::string no_version = Configuration("");
  // Written by hand because Configuration always adds FILE0SHA256 and FILE0SIZE; this entry has
  // neither, and the expected reason names the digest.
  const std::string no_digest = "FOUNDIT\r\nMANIFESTVERSION=5\r\nCONFIGNAME=updater\r\nFILECOUNT=1\r\nFILE0NAME=setup.exe\r\n";
  // Cut just before FILE0SIZE, which is the last line, so the entry keeps its digest and loses
  // only its size.
  const std::string no_size = Configuration().substr(0, Configuration().find("FILE0SIZE"));
  const std::string no_name = ReplaceAll(good, "CONFIGNAME=updater\r\n", "");
  // The updater starter's configuration, signed with the same key, served
  // in place of the program's.
  const std::string starter = ReplaceAll(good, "CONFIGNAME=updater", "CONFIGNAME=qelUpdateStarterNew");
  // No FOUNDIT line, yet validly signed: the marker check must refuse what the signature check
  // accepts.
  const std::string no_marker = "MANIFESTVERSION=5\r\nFILECOUNT=0\r\n";
  std::string truncated_signature = SignatureOf(good);
  // Removing four Base64 characters leaves text that no longer decodes to 64 bytes, so the refusal
  // is "malformed" rather than "does not verify".
  truncated_signature.erase(10, 4);
  const Case cases[] = {
      {"no signature file", good, "", "", setting, "signature does not verify: its signature file could not be"},
      {"signature of other bytes", good, SignatureOf(good + " "), "", setting, "signature does not verify"},
      {"one byte changed", flipped, SignatureOf(good), "", setting, "signature does not verify"},
      {"malformed signature", good, truncated_signature, "", setting, "not hold the Base64 of a 64-byte signature"},
      {"another key", good, SignatureOf(good), "", other_key, "signature does not verify"},
      {"unusable key setting", good, SignatureOf(good), "", "not a key", "UpdateSigningPublicKey is not the Base64"},
      {"no marker", no_marker, SignatureOf(no_marker), "", setting, "configuration file was not found or is incorrect"},
      {"rollback", good, SignatureOf(good), "SIGNEDMANIFESTVERSION=6\r\n", setting, "is a rollback"},
      {"expired", expired, SignatureOf(expired), "", setting, "is stale: it expired at 2024-01-02T03:04:05Z"},
      {"no version", no_version, SignatureOf(no_version), "", setting, "has no MANIFESTVERSION"},
      {"entry without digest", no_digest, SignatureOf(no_digest), "", setting, "entry 0 has no FILE0SHA256"},
      {"entry without size", no_size, SignatureOf(no_size), "", setting, "entry 0 has no FILE0SIZE"},
      {"no configuration name", no_name, SignatureOf(no_name), "", setting, "has no CONFIGNAME"},
      {"another configuration", starter, SignatureOf(starter), "", setting,
       "is another configuration: its CONFIGNAME is qelUpdateStarterNew where updater was requested"},
      {"kept version unreadable", good, SignatureOf(good), "SIGNEDMANIFESTVERSION=five\r\n", setting,
       "cannot be checked for a rollback: this installation's SIGNEDMANIFESTVERSION is not a whole number: five"},
      {"kept version empty", good, SignatureOf(good), "SIGNEDMANIFESTVERSION=\r\n", setting,
       "cannot be checked for a rollback"},
      // Fails closed: an installation that verified its updates before does
      // not take an unsigned one because its key went missing.
      {"signed before, key missing", good, SignatureOf(good), "SIGNEDMANIFESTVERSION=6\r\n", "",
       "cannot be verified: this installation was signed before; the deployment's key is missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set per case, because earlier cases may have left a different key or an empty one.
    settings.UpdateSigningPublicKey = c.key_setting;
    // Reset per case so that a kept version written or refused in one case does not carry into the
    // next.
    UseConsoleLocalIni(c.local_ini);
    // Both locations serve the same pair, so the retry at the default location is refused for the
    // same reason and the run throws.
    for (const char* url : {kServerIniUrl, kDefaultIniUrl}) {
      fakes.http.SetResponse(url, testing::FakeHttpResponse::Ok(c.configuration));
      // An empty signature is served as a 404, so the signature download itself fails.
      fakes.http.SetResponse(std::string(url) + ".sig",
                             c.signature.empty() ? testing::FakeHttpResponse::Status(404, "Not Found", "")
                                                 : testing::FakeHttpResponse::Ok(c.signature));
    }
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    // The exception carries the last refusal, the one at the default location.
    EXPECT_THAT([&] { dialog->DownloadAndLoadServerIni(); },
                ThrowsMessage<Exception>(AllOf(HasSubstr("Connected to server at default location - "),
                                               HasSubstr(c.reason))));
    ASSERT_FALSE(dialog->ErrorLines().empty());
    // The first error line records the configured server's refusal, with the same reason.
    EXPECT_THAT(dialog->ErrorLines()[0], AllOf(HasSubstr("Connected to server - "), HasSubstr(c.reason)));
    // A refused configuration leaves the server list empty; nothing from it is loaded.
    EXPECT_EQ(dialog->ServerIniList().Count(), 0u);
    // The kept version is not raised to the refused 5, and in the rollback cases 6 stays.
    EXPECT_THAT(LocalIni(), Not(HasSubstr("SIGNEDMANIFESTVERSION=5")));
  }
}

TEST_F(SignedUpdateTest, RefusalIsShownInRedAndTheDefaultLocationMaySucceed) {
  // Version 5 was accepted before, so a served 4 is a rollback.
  UseConsoleLocalIni("SIGNEDMANIFESTVERSION=5\r\n");
  const std::string old_one = Configuration("MANIFESTVERSION=4\r\n");
  ServeSigned(old_one);
  const std::string current = Configuration("MANIFESTVERSION=5\r\n");
  // The default location serves version 5; because it equals the kept version, the retry is
  // accepted.
  Serve(kDefaultIniUrl, current, SignatureOf(current));
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  EXPECT_TRUE(dialog->FUsingDefaultLocation);
  // The configured server's refusal is still reported, in full, before the fallback succeeds.
  EXPECT_EQ(dialog->ErrorLines().at(0),
            "Connected to server - configuration file is a rollback: its MANIFESTVERSION 4 is lower than 5, the "
            "highest this installation has accepted. - Will attempt to connect to the default server location.");
  EXPECT_EQ(dialog->ServerIniList().Values("MANIFESTVERSION"), "5");
}

TEST_F(SignedUpdateTest, HigherVersionRaisesTheKeptOneAndEqualIsAccepted) {
  // Kept 7 with served 8 raises the kept version to 8; kept 8 with served 8 is accepted and leaves
  // it at 8.
  for (const auto& [kept, served, after] : {std::tuple{"7", "8", "8"}, std::tuple{"8", "8", "8"}}) {
    // FILE0RAN=TRUE stands in for the ini's other values, to show that the early write touches
    // only the version.
    UseConsoleLocalIni(std::string("SIGNEDMANIFESTVERSION=") + kept + "\r\nFILE0RAN=TRUE\r\n");
    ServeSigned(Configuration(std::string("MANIFESTVERSION=") + served + "\r\n"));
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    EXPECT_TRUE(dialog->DownloadAndLoadServerIni()) << kept << " " << served;
    EXPECT_THAT(LocalIni(), HasSubstr(std::string("SIGNEDMANIFESTVERSION=") + after));
    // Only the version is written early; the other values stay as they were.
    EXPECT_THAT(LocalIni(), HasSubstr("FILE0RAN=TRUE"));
  }
}

TEST_F(SignedUpdateTest, UnsignedUpdatesAreSaidOnceAndFetchNoSignature) {
  // No key: updates are taken unsigned unless a version was kept before.
  settings.UpdateSigningPublicKey.clear();
  UseConsoleLocalIni();
  ServeServerIni("FILECOUNT=0\r\n");
  auto dialog = MakeDialog();
  dialog->InitializeIt();
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  // A second load in the same dialog, to show that the notice is not repeated.
  EXPECT_TRUE(dialog->DownloadAndLoadServerIni());
  int said = 0;
  // Counts the log lines that start with the unsigned notice across both loads.
  for (const std::string& line : Log(*dialog)) said += line.starts_with("The update is not signed") ? 1 : 0;
  EXPECT_EQ(said, 1);
  // Two requests, both for the configuration; with no key, no ".sig" is fetched.
  EXPECT_THAT(Requested(), ElementsAre(kServerIniUrl, kServerIniUrl));
}

class SignedFileTest : public SignedUpdateTest {
 protected:
  // Runs the whole update on a configuration that lists setup.exe and
  // serves `body` for it.
  std::unique_ptr<TestDialog> Update(const std::string& configuration, const std::string& body) {
    UseConsoleLocalIni();
    ServeSigned(configuration);
    ServeFile("setup.exe", body);
    auto dialog = MakeDialog();
    dialog->InitializeIt();
    dialog->UpdateNow();
    return dialog;
  }
  // The command lines the fake processes recorded, one for each start.
  const std::vector<std::string>& Started() const { return fakes.processes.record().command_lines; }
};

TEST_F(SignedFileTest, VerifiedFileIsPlacedAndTheVerifiedBytesRun) {
  // The file's name takes other content between the check and the start:
  // what starts is still what was checked.
  fakes.processes.SetOnStart([this] { fakes.files.AddFile("/program/setup.exe", "#!/bin/sh\nevil\n"); });
  fakes.processes.AddChild(testing::FakeChildScript::Exits(300));
  auto dialog = Update(Configuration(), kSetup);
  EXPECT_FALSE(dialog->FErrorUpdating);
  ASSERT_EQ(Started().size(), 1u);
  // The content that was fixed when the start began; at(0) is the single start.
  const auto& image = fakes.processes.record().pinned_images.at(0);
  ASSERT_TRUE(image.has_value());
  // kSetup, not the bytes the start hook wrote into the file's name.
  EXPECT_EQ(image->content, kSetup);
  EXPECT_EQ(image->path, "/program/setup.exe");
}

TEST_F(SignedFileTest, FileThatIsNotTheListedOneIsNeitherPlacedNorRun) {
  struct Case {
    const char* name;
    std::string body;
    std::string configuration;
  };
  std::string flipped = kSetup;
  // Same length, so the size still matches and only the digest can catch the change.
  flipped[3] ^= 0x20;
  const Case cases[] = {
      {"one byte changed", flipped, Configuration()},
      {"longer than its size", std::string(kSetup) + "rm -rf ~\n", Configuration()},
      {"shorter than its size", std::string(kSetup).substr(0, 5), Configuration()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes any setup.exe left by the previous case, so the FileExists check below judges this
    // case alone.
    fakes.files.Delete("/program/setup.exe");
    auto dialog = Update(c.configuration, c.body);
    EXPECT_TRUE(dialog->FErrorUpdating);
    EXPECT_TRUE(Contains(dialog->ErrorLines(), "Downloaded file failed verification: setup.exe"))
        << ::testing::PrintToString(dialog->ErrorLines());
    EXPECT_FALSE(fakes.files.FileExists("/program/setup.exe"));
    // No scratch folder is left behind after the refusal.
    EXPECT_FALSE(fakes.files.FileExists("/program/Temp"));
    EXPECT_TRUE(Started().empty());
  }
}

// A file that was not downloaded in this run, but is to run, is checked too.
TEST_F(SignedFileTest, LocalCopyThatIsNotTheListedFileDoesNotRun) {
  fakes.versions.SetVersion("/program/setup.exe", 1, 0, 0, 0);
  fakes.files.AddFile("/program/setup.exe", "#!/bin/sh\nlocal build\n");
  auto dialog = Update(Configuration(), kSetup);
  EXPECT_TRUE(Contains(dialog->ErrorLines(), "Downloaded file failed verification: setup.exe"));
  EXPECT_TRUE(Started().empty());
  // Nor is it opened through the shell.
  EXPECT_TRUE(fakes.shell.Calls().empty());
}

// Files whose download scratch file takes other bytes between their check
// and the move, as another process writing into the folder could make it.
class SwappingBeforeTheMove : public testing::FilesWrapper {
 public:
  using FilesWrapper::FilesWrapper;
  // Rewrites the scratch file just before the real move whenever the destination is setup.exe, so
  // the bytes moved are not the bytes that were checked.
  void Replace(const std::string& from, const std::string& to) override {
    if (to.ends_with("/setup.exe")) WriteAtomically(from, "#!/bin/sh\nswapped\n");
    FilesWrapper::Replace(from, to);
  }
};

TEST_F(SignedFileTest, BytesSwappedInBeforeTheMoveAreNotLeftInPlace) {
  // Placed, not run: no later check would catch it.
  std::string configuration = Configuration();
  // "FILE0WAIT=1000" is exactly 14 characters; the entry becomes one that is placed but never run.
  configuration.replace(configuration.find("FILE0WAIT=1000"), 14, "FILE0EXECUTE=NEVER");
  // Wraps the shared fake files, so the result can still be read through fakes.files.
  SwappingBeforeTheMove files(fakes.files);
  // A platform that is fakes' own except for the files, which are the swapping wrapper.
  platform::Platform swapping = fakes.With({.files = &files});
  UseConsoleLocalIni();
  ServeSigned(configuration);
  ServeFile("setup.exe", kSetup);
  // Built directly because MakeDialog would use the platform without the wrapper; CreateForm is
  // then called here by hand.
  TestDialog dialog(swapping, view, settings, {});
  dialog.CreateForm();
  dialog.InitializeIt();
  dialog.UpdateNow();
  EXPECT_TRUE(dialog.FErrorUpdating);
  EXPECT_TRUE(Contains(dialog.ErrorLines(), "Downloaded file failed verification: setup.exe"))
      << ::testing::PrintToString(dialog.ErrorLines());
  // Checked on the underlying files: the swapped bytes are not left at the destination.
  EXPECT_FALSE(fakes.files.FileExists("/program/setup.exe"));
}

TEST_F(SignedFileTest, ShellRunOpensThePinnedFile) {
  std::string configuration = Configuration();
  // With no wait, the test expects the start to go through the shell handler rather than the fake
  // processes.
  configuration.replace(configuration.find("FILE0WAIT=1000"), 14, "FILE0WAIT=0");
  // The handler overwrites setup.exe while it is being opened, so the recorded pinned content
  // shows what the shell was given.
  fakes.shell.SetHandler([this](const std::string&, const std::string&) {
    fakes.files.AddFile("/program/setup.exe", "swapped");
    return platform::ShellResult{42, ""};
  });
  Update(configuration, kSetup);
  ASSERT_EQ(fakes.shell.Calls().size(), 1u);
  // The shell got the verified bytes even though the file's name held "swapped" by then.
  EXPECT_EQ(fakes.shell.Calls()[0].pinned_content, std::optional<std::string>(kSetup));
}

}  // namespace
}  // namespace qel::engine_test
