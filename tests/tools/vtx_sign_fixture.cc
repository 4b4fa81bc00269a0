#include "tests/tools/vtx_sign_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace qel::tools_test {

void VtxSignTest::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
}

std::string VtxSignTest::Read(const std::string& name) const {
  std::ifstream file(Path(name), std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

bool VtxSignTest::Exists(const std::string& name) const {
  return std::filesystem::exists(std::filesystem::symlink_status(Path(name)));
}

unsigned VtxSignTest::Mode(const std::string& name) const {
  return static_cast<unsigned>(std::filesystem::status(Path(name)).permissions());
}

std::string VtxSignTest::MakeKey(const std::string& name) {
  const ToolRun run = Run({"keygen", name});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string prefix = "\nUpdateSigningPublicKey=";
  const std::size_t at = run.out.find(prefix);
  if (at == std::string::npos) {
    ADD_FAILURE() << "keygen printed no public key:\n" << run.out;
    return "";
  }
  const std::size_t start = at + prefix.size();
  return run.out.substr(start, run.out.find('\n', start) - start);
}

}  // namespace qel::tools_test
