// vtx-sign sign: a signature the program verifies with the printed public
// key, and no signature for a configuration the program would refuse.

#include <filesystem>
#include <memory>

#include "signing/signature.h"
#include "tests/signing/rsa_key_pem.h"
#include "tests/tools/vtx_sign_fixture.h"
#include "utils/text_utils.h"

namespace qel::tools_test {
namespace {

constexpr char kDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

class SignTest : public VtxSignTest {
 protected:
  void SetUp() override { public_key_ = MakeKey("publisher.pem"); }

  // What the program finds wrong with the signature beside server.ini.
  std::string SignatureProblem() const {
    const std::optional<std::string> key = signing::ParsePublicKey(public_key_);
    if (!key) return "the printed public key does not parse: " + public_key_;
    return signing::SignatureProblem(*key, Read("server.ini"), Read("server.ini.sig"));
  }

  std::string public_key_;
};

TEST_F(SignTest, HashThenSignGivesWhatTheProgramVerifies) {
  std::filesystem::create_directories(Path("files"));
  Write("files/app.exe", "abc");
  Write("server.ini",
        "FOUNDIT\r\nMANIFESTVERSION=4\r\nEXPIRES=2099-01-01T00:00:00Z\r\nFILECOUNT=1\r\nFILE0NAME=app.exe\r\n");
  ASSERT_EQ(Run({"hash", "server.ini", "files"}).exit_status, 0);

  const ToolRun run = Run({"sign", "server.ini", "publisher.pem"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(SignatureProblem(), "");
  const std::string signature_file = Read("server.ini.sig");
  EXPECT_TRUE(signature_file.ends_with("=\n")) << signature_file;
  EXPECT_NE(run.out.find("MANIFESTVERSION 4"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("UpdateSigningPublicKey=" + public_key_), std::string::npos) << run.out;

  // The next publication: the old signature is replaced and the new one verifies.
  Write("server.ini", ReplaceAll(Read("server.ini"), "MANIFESTVERSION=4", "MANIFESTVERSION=5"));
  ASSERT_NE(SignatureProblem(), "");
  ASSERT_EQ(Run({"sign", "server.ini", "publisher.pem"}).exit_status, 0);
  EXPECT_EQ(SignatureProblem(), "");
}

TEST_F(SignTest, RefusesAConfigurationTheProgramWouldRefuse) {
  const std::string entry =
      std::string("CONFIGNAME=server\nFILECOUNT=1\nFILE0NAME=app.exe\nFILE0SHA256=") + kDigest + "\nFILE0SIZE=3\n";
  struct Case {
    std::string ini;
    const char* problem_part;
  };
  const Case cases[] = {
      {"FOUNDIT\n" + entry, "has no MANIFESTVERSION"},
      {"FOUNDIT\nMANIFESTVERSION=v2\n" + entry, "MANIFESTVERSION that is not a whole number"},
      {"FOUNDIT\nMANIFESTVERSION=2\nCONFIGNAME=server\nFILECOUNT=1\nFILE0NAME=app.exe\n", "entry 0 has no FILE0SHA256"},
      {"FOUNDIT\nMANIFESTVERSION=2\nFILE0SIZE=\n" + entry, "entry 0 has no FILE0SIZE"},
      {"FOUNDIT\nMANIFESTVERSION=2\n" + ReplaceAll(entry, "CONFIGNAME=server\n", ""), "has no CONFIGNAME"},
      {"FOUNDIT\nMANIFESTVERSION=2\n" + ReplaceAll(entry, "CONFIGNAME=server", "CONFIGNAME=qelUpdateStarterNew"),
       "is another configuration"},
      {"FOUNDIT\nMANIFESTVERSION=2\nFILE0SIZE=3 bytes\n" + entry, "FILE0SIZE"},
      {"MANIFESTVERSION=2\n" + entry, "was not found or is incorrect"},
      {"FOUNDIT\nMANIFESTVERSION=2\nEXPIRES=2001-01-01T00:00:00Z\n" + entry, "stale"},
      {"FOUNDIT\nMANIFESTVERSION=2\nEXPIRES=2099-01-01\n" + entry, "EXPIRES"},
      {"FOUNDIT\nMANIFESTVERSION=2\n" + ReplaceAll(entry, "app.exe", "../app.exe"), "refuses as unsafe"},
      {"FOUNDIT\nMANIFESTVERSION=2\n" + ReplaceAll(entry, "app.exe", "VantrellExpressUpdater_Deployment.ini"),
       "refuses as unsafe"},
      {"FOUNDIT\nMANIFESTVERSION=2\nFILECOUNT=some\n", "FILECOUNT that is not a whole number"},
  };
  for (const Case& c : cases) {
    Write("server.ini", c.ini);
    Write("server.ini.sig", "earlier\n");
    const ToolRun run = Run({"sign", "server.ini", "publisher.pem"});
    EXPECT_EQ(run.exit_status, 1) << c.problem_part;
    EXPECT_TRUE(run.err.starts_with("vtx-sign: the configuration file server.ini ")) << run.err;
    EXPECT_NE(run.err.find(c.problem_part), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("not signed"), std::string::npos) << run.err;
    EXPECT_EQ(Read("server.ini.sig"), "earlier\n") << c.problem_part;
  }
}

TEST_F(SignTest, RefusesAKeyThatIsNotAnEd25519PrivateKey) {
  Write("server.ini", std::string("FOUNDIT\nMANIFESTVERSION=2\nCONFIGNAME=server\nFILECOUNT=0\n"));
  Write("rsa.pem", signing::RsaKeyPem());
  Write("garbage.pem", "-----BEGIN PRIVATE KEY-----\nbm90IGEga2V5\n-----END PRIVATE KEY-----\n");
  struct Case {
    const char* key_file;
    const char* problem_part;
  };
  const Case cases[] = {
      {"rsa.pem", "rsa.pem: The private key is not an Ed25519 key"},
      {"garbage.pem", "garbage.pem: Cannot read the private key"},
      {"absent.pem", "absent.pem: No such file or directory"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Run({"sign", "server.ini", c.key_file});
    EXPECT_EQ(run.exit_status, 1) << c.key_file;
    EXPECT_NE(run.err.find(c.problem_part), std::string::npos) << run.err;
    EXPECT_FALSE(Exists("server.ini.sig")) << c.key_file;
  }
}

}  // namespace
}  // namespace qel::tools_test
