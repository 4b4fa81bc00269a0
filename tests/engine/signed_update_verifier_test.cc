// The signed update's checks on their own, with the files, the clock, the
// signature's fetch and the log they are given: no dialog.
#include "engine/signed_update_verifier.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/error.h"
#include "signing/base64.h"
#include "signing/sha256.h"
#include "signing/signing_key.h"
#include "testing/fakes/fake_clock.h"
#include "testing/fakes/fake_files.h"

namespace qel {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The configuration's source; its signature is fetched from this URL with ".sig" appended.
constexpr char kSource[] = "http://server/updater.ini";
// Where the verifier asks the fetch to write the signature.
constexpr char kSignaturePath[] = "/program/temp1.ini.sig";
const std::string kSetup = "#!/bin/sh\necho installed\n";

class SignedUpdateVerifierTest : public ::testing::Test {
 protected:
  // Files under /program can be added only once the folder exists.
  SignedUpdateVerifierTest() { files_.AddDirectory("/program"); }

  // A verifier under `key_setting` whose fetch serves `signature` (nullopt:
  // the download reports failure) and records what it fetched.
  SignedUpdateVerifier Verifier(const std::string& key_setting, std::optional<std::string> signature) {
    return SignedUpdateVerifier(
        key_setting, files_, clock_,
        [this, signature](const std::string& url, const std::string& path) {
          // Records every URL asked for, including fetches that fail.
          fetched_.push_back(url);
          // With no signature, the fetch reports failure and writes nothing, as a failed download
          // would.
          if (!signature) return false;
          // Writes the signature to the path the verifier chose, where it then reads it from.
          files_.AddFile(path, *signature);
          return true;
        },
        [this](const std::string& line) { log_.push_back(line); });
  }
  std::string KeySetting() const { return signing::EncodeBase64(key_.RawPublicKey()); }
  // Ends in "\n" alone, unlike the CRLF used by the dialog tests.
  std::string SignatureOf(const std::string& bytes) const { return signing::EncodeBase64(key_.Sign(bytes)) + "\n"; }
  // `extra` goes after MANIFESTVERSION; the file is named "setup" and listed with kSetup's digest
  // and size.
  static std::string Configuration(const std::string& extra = "") {
    return "FOUNDIT\r\nCONFIGNAME=updater\r\nMANIFESTVERSION=5\r\n" + extra + "FILECOUNT=1\r\nFILE0NAME=setup\r\n" +
           "FILE0SHA256=" + signing::Sha256Hex(kSetup) + "\r\nFILE0SIZE=" + std::to_string(kSetup.size()) + "\r\n";
  }

  testing::FakeFiles files_;
  // The clock that the expiry rule is checked against.
  testing::FakeClock clock_;
  signing::SigningKey key_ = signing::SigningKey::Generate();
  std::vector<std::string> fetched_;
  // Every line the verifier logs, in order.
  std::vector<std::string> log_;
};

TEST_F(SignedUpdateVerifierTest, WithoutAKeyUpdatesAreNotSignedUnlessTheInstallationWasBefore) {
  // Enabled depends only on the key setting; with no fetch configured, the second verifier is
  // still enabled.
  EXPECT_FALSE(Verifier("", std::nullopt).Enabled());
  EXPECT_TRUE(Verifier(KeySetting(), std::nullopt).Enabled());
  // No kept version: nothing was signed before, so unsigned updates are not refused.
  EXPECT_EQ(SignedUpdateVerifier::UnsignedRefusal(std::nullopt), "");
  // A kept version means the installation was verified before, so a missing key is a refusal.
  EXPECT_THAT(SignedUpdateVerifier::UnsignedRefusal(std::string("5")), HasSubstr("was signed before"));
}

TEST_F(SignedUpdateVerifierTest, AcceptsTheKeysConfigurationAndSaysSo) {
  const std::string configuration = Configuration();
  SignedUpdateVerifier verifier = Verifier(KeySetting(), SignatureOf(configuration));
  const configuration::ManifestVerdict verdict =
      verifier.CheckConfiguration(configuration, kSource, kSignaturePath, "updater", std::string("4"));
  EXPECT_EQ(verdict.problem, "");
  // The version is parsed from MANIFESTVERSION and handed back to be kept.
  EXPECT_EQ(verdict.version, 5);
  // One fetch, for the signature beside the source.
  EXPECT_THAT(fetched_, ElementsAre(std::string(kSource) + ".sig"));
  // Acceptance logs exactly one line naming the source and the version.
  EXPECT_THAT(log_, ElementsAre(std::string("The configuration file from ") + kSource +
                                " is signed by the deployment's key (MANIFESTVERSION 5)."));
}

TEST_F(SignedUpdateVerifierTest, RefusalsOfAConfiguration) {
  struct Case {
    const char* what;
    std::string key_setting;
    std::optional<std::string> signature;
    // The installation's SIGNEDMANIFESTVERSION, or nullopt when none was kept.
    std::optional<std::string> kept;
    std::string configuration;
    const char* problem;
  };
  const std::string good = Configuration();
  const Case cases[] = {
      {"no key", "not a key", SignatureOf(good), std::nullopt, good,
       "signature does not verify: the deployment's UpdateSigningPublicKey is not the Base64"},
      {"no signature file", KeySetting(), std::nullopt, std::nullopt, good,
       "signature does not verify: its signature file http://server/updater.ini.sig could not be downloaded"},
      {"another file's signature", KeySetting(), SignatureOf(good + " "), std::nullopt, good,
       "signature does not verify: the signature is not the deployment key's signature"},
      {"kept version unreadable", KeySetting(), SignatureOf(good), std::string("five"), good,
       "cannot be checked for a rollback: this installation's SIGNEDMANIFESTVERSION is not a whole number: five"},
      {"rollback", KeySetting(), SignatureOf(good), std::string("6"), good, "is a rollback"},
      {"rules", KeySetting(), SignatureOf(Configuration("EXPIRES=2001-01-01T00:00:00Z\r\n")), std::nullopt,
       Configuration("EXPIRES=2001-01-01T00:00:00Z\r\n"), "is stale"},
  };
  for (const Case& c : cases) {
    // Cleared per case because the assertion below requires that refusals log nothing.
    log_.clear();
    SignedUpdateVerifier verifier = Verifier(c.key_setting, c.signature);
    const configuration::ManifestVerdict verdict =
        verifier.CheckConfiguration(c.configuration, kSource, kSignaturePath, "updater", c.kept);
    EXPECT_THAT(verdict.problem, HasSubstr(c.problem)) << c.what;
    EXPECT_THAT(log_, IsEmpty()) << c.what;
  }
}

TEST_F(SignedUpdateVerifierTest, AFetchThatFailsIsTheSignaturesProblem) {
  SignedUpdateVerifier verifier(
      KeySetting(), files_, clock_,
      [](const std::string&, const std::string&) -> bool { throw Exception("Synapse TCP/IP Socket error 10061"); },
      [](const std::string&) {});
  // The thrown message is folded into the problem after "could not be downloaded: " instead of
  // escaping from CheckConfiguration.
  EXPECT_EQ(verifier.CheckConfiguration(Configuration(), kSource, kSignaturePath, "updater", std::nullopt).problem,
            "signature does not verify: its signature file could not be downloaded: Synapse TCP/IP Socket error 10061");
}

TEST_F(SignedUpdateVerifierTest, AFileIsTheListedOneByItsSizeAndDigest) {
  struct Case {
    const char* what;
    std::string content;
    const char* problem;  // "" when it is the listed file
  };
  std::string flipped = kSetup;
  flipped[3] ^= 0x20;
  const Case cases[] = {
      {"the listed file", kSetup, ""},
      {"one byte changed", flipped, "its SHA-256 is "},
      {"longer", kSetup + "x", " bytes where its entry lists "},
      {"empty", "", "0 bytes where its entry lists "},
  };
  // The entry the content must match: kSetup's digest and byte count.
  const configuration::ExpectedFile expected{signing::Sha256Hex(kSetup), kSetup.size()};
  for (const Case& c : cases) {
    log_.clear();
    // Replaces the file's content for each case.
    files_.AddFile("/program/setup", c.content);
    // No signature is served: checking a file's content needs no fetch.
    SignedUpdateVerifier verifier = Verifier(KeySetting(), std::nullopt);
    const std::string problem = verifier.ContentProblem(*files_.Open("/program/setup"), "setup", expected);
    if (std::string(c.problem).empty()) {
      EXPECT_EQ(problem, "") << c.what;
      // A match logs exactly one line; a mismatch logs nothing.
      EXPECT_THAT(log_, ElementsAre("setup is verified: its SHA-256 and size are those its entry lists."));
    } else {
      EXPECT_THAT(problem, HasSubstr(c.problem)) << c.what;
      EXPECT_THAT(log_, IsEmpty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace qel
