// vtx-sign keygen: a private key only its owner reads, never over an
// existing file, and the public key in the deployment setting's form.
#include <unistd.h>

#include "signing/base64.h"
#include "signing/signature.h"
#include "signing/signing_key.h"
#include "tests/tools/vtx_sign_fixture.h"

namespace qel::tools_test {
namespace {

using KeygenTest = VtxSignTest;

TEST_F(KeygenTest, WritesAPrivatePemAndPrintsItsPublicKey) {
  const std::string public_key = MakeKey("publisher.pem");
  const std::optional<std::string> raw = signing::ParsePublicKey(public_key);
  ASSERT_TRUE(raw.has_value()) << public_key;

  EXPECT_EQ(Mode("publisher.pem"), 0600u);
  const std::string pem = Read("publisher.pem");
  EXPECT_EQ(signing::SigningKey::FromPem(pem).RawPublicKey(), *raw);
}

TEST_F(KeygenTest, PrintsNoSecret) {
  const ToolRun run = Run({"keygen", "publisher.pem"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string pem = Read("publisher.pem");
  ASSERT_FALSE(pem.empty());
  for (const std::string& printed : {run.out, run.err}) {
    EXPECT_EQ(printed.find("PRIVATE KEY"), std::string::npos) << printed;
    // The PEM's Base64 body, line by line.
    for (std::size_t start = pem.find('\n') + 1; start < pem.size();) {
      const std::size_t end = pem.find('\n', start);
      const std::string line = pem.substr(start, end - start);
      if (!line.starts_with("-----")) {
        EXPECT_EQ(printed.find(line), std::string::npos) << line;
      }
      start = end + 1;
    }
  }
}

TEST_F(KeygenTest, NeverReplacesAnExistingFileOrFollowsALink) {
  Write("existing.pem", "an earlier key\n");
  ASSERT_EQ(symlink(Path("elsewhere.pem").c_str(), Path("link.pem").c_str()), 0);

  for (const char* name : {"existing.pem", "link.pem"}) {
    const ToolRun run = Run({"keygen", name});
    EXPECT_EQ(run.exit_status, 1) << name;
    EXPECT_TRUE(run.err.starts_with("vtx-sign: ")) << run.err;
    EXPECT_NE(run.err.find("already exists"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("UpdateSigningPublicKey="), std::string::npos) << run.out;
  }
  EXPECT_EQ(Read("existing.pem"), "an earlier key\n");
  EXPECT_FALSE(Exists("elsewhere.pem")) << "the link's target was created";
}

TEST_F(KeygenTest, EachKeyIsNew) {
  EXPECT_NE(MakeKey("one.pem"), MakeKey("two.pem"));
}

}  // namespace
}  // namespace qel::tools_test
