// vtx-sign hash: every listed file's digest and size into the
// configuration, every other line byte for byte as it was.
#include <sys/stat.h>

#include <filesystem>

#include "signing/sha256.h"
#include "tests/tools/vtx_sign_fixture.h"
#include "utils/text_utils.h"

namespace qel::tools_test {
namespace {

class HashTest : public VtxSignTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(Path("files/sub"));
    Write("files/app.exe", "abc");
    // Larger than the tool's read block, so that it is digested in pieces.
    std::string data;
    for (int i = 0; data.size() < (3u << 20) + 5; ++i) data += std::to_string(i) + ",";
    Write("files/data.bin", data);
    digest1_ = signing::Sha256Hex(data);
    size1_ = std::to_string(data.size());
    // Reachable through the unsafe names below, so only the name refuses them.
    Write("app.exe", "abc");
    Write("files/sub/app.exe", "abc");
  }

  // `text` with D0/S0 and D1/S1 replaced by the digests and sizes of
  // app.exe and data.bin.
  std::string WithDigests(const std::string& text) const {
    std::string filled = ReplaceAll(text, "D0", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    filled = ReplaceAll(filled, "S0", "3");
    filled = ReplaceAll(filled, "D1", digest1_);
    return ReplaceAll(filled, "S1", size1_);
  }

  std::string digest1_;
  std::string size1_;
};

TEST_F(HashTest, FillsDigestsAndSizesAndKeepsEveryOtherByte) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // with D0/S0/D1/S1
  };
  const Case cases[] = {
      {"CR LF, lines inserted after each name",
       "FOUNDIT\r\nMANIFESTVERSION=3\r\nFILECOUNT=2\r\nFILE0NAME= app.exe \r\nFILE0VERSION=1.0.0.0\r\n"
       "FILE1NAME=data.bin\r\nFILE1EXECUTE=N\r\n",
       "FOUNDIT\r\nMANIFESTVERSION=3\r\nFILECOUNT=2\r\nCONFIGNAME=server\r\nFILE0NAME= app.exe \r\nFILE0SHA256=D0\r\n"
       "FILE0SIZE=S0\r\nFILE0VERSION=1.0.0.0\r\nFILE1NAME=data.bin\r\nFILE1SHA256=D1\r\nFILE1SIZE=S1\r\nFILE1EXECUTE=N\r\n"},
      {"LF, existing lines replaced in place (the first of each name, any case)",
       "; comment  \n\nFILECOUNT=2\nfile1sha256=0000\nFILE0NAME=app.exe\nFILE0SIZE=1\nFILE0SHA256 =x\n"
       "FILE1NAME=data.bin\nFILE1SIZE=77\nFILE1SIZE=88\nconfigname=other\nFOUNDIT\n",
       "; comment  \n\nFILECOUNT=2\nfile1sha256=D1\nFILE0NAME=app.exe\nFILE0SHA256=D0\nFILE0SIZE=S0\n"
       "FILE0SHA256 =x\nFILE1NAME=data.bin\nFILE1SIZE=S1\nFILE1SIZE=88\nconfigname=server\nFOUNDIT\n"},
      {"byte-order mark, mixed line ends, no final line end",
       "\xEF\xBB\xBF" "FOUNDIT\r\nFILECOUNT=1\rX=1\nFILE0NAME=app.exe",
       "\xEF\xBB\xBF" "FOUNDIT\r\nFILECOUNT=1\rCONFIGNAME=server\rX=1\nFILE0NAME=app.exe\r\nFILE0SHA256=D0\r\nFILE0SIZE=S0"},
      {"up to date already", "FILECOUNT=1\nCONFIGNAME=server\nFILE0NAME=app.exe\nFILE0SHA256=D0\nFILE0SIZE=S0\n",
       "FILECOUNT=1\nCONFIGNAME=server\nFILE0NAME=app.exe\nFILE0SHA256=D0\nFILE0SIZE=S0\n"},
  };
  for (const Case& c : cases) {
    Write("server.ini", WithDigests(c.before));
    const ToolRun run = Run({"hash", "server.ini", "files"});
    ASSERT_EQ(run.exit_status, 0) << c.what << ": " << run.err;
    EXPECT_EQ(Read("server.ini"), WithDigests(c.after)) << c.what;
    EXPECT_NE(run.out.find("Updated server.ini"), std::string::npos) << run.out;
  }
}

TEST_F(HashTest, ReplacedFileKeepsItsPermissions) {
  Write("server.ini", "FILECOUNT=1\nFILE0NAME=app.exe\n");
  ASSERT_EQ(chmod(Path("server.ini").c_str(), 0640), 0);
  const ToolRun run = Run({"hash", Path("server.ini"), Path("files")});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Mode("server.ini"), 0640u);
  EXPECT_EQ(Read("server.ini"),
            WithDigests("FILECOUNT=1\nCONFIGNAME=server\nFILE0NAME=app.exe\nFILE0SHA256=D0\nFILE0SIZE=S0\n"));
  for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
    EXPECT_EQ(entry.path().filename().string().find("server.ini."), std::string::npos) << "left behind: " << entry;
  }
}

TEST_F(HashTest, RefusesWhatItCannotHashAndLeavesTheFileAlone) {
  struct Case {
    std::string ini;
    const char* problem_part;
  };
  const Case cases[] = {
      {"FILECOUNT=2\nFILE0NAME=app.exe\nFILE1NAME=absent.exe\n", "files/absent.exe: No such file or directory"},
      {"FILECOUNT=1\nFILE0NAME=sub\n", "files/sub is not a regular file"},
      {"FILECOUNT=1\nFILE0NAME=../app.exe\n", "FILE0NAME that the program refuses as unsafe: ../app.exe"},
      {"FILECOUNT=1\nFILE0NAME=sub/app.exe\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=sub\\app.exe\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=C:app.exe\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=..\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=app\x01.exe\n", "refuses as unsafe"},
      // What the program itself refuses, by the same rule.
      {"FILECOUNT=1\nFILE0NAME=VantrellExpressUpdater_Deployment.ini\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=server_Local.ini\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=app.exe.\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=com1.txt\n", "refuses as unsafe"},
      {"FILECOUNT=1\nFILE0NAME=temp123.ini.sig\n", "refuses as unsafe"},
      {"FILECOUNT=2\nFILE0NAME=app.exe\n", "has no FILE1NAME"},
      {"FILE0NAME=app.exe\n", "has no FILECOUNT"},
      {"FILECOUNT=one\nFILE0NAME=app.exe\n", "FILECOUNT that is not a whole number: one"},
      {std::string("\xFF\xFE" "F\0I\0L\0E\0", 10), "is UTF-16 text"},
  };
  for (const Case& c : cases) {
    Write("server.ini", c.ini);
    const ToolRun run = Run({"hash", "server.ini", "files"});
    EXPECT_EQ(run.exit_status, 1) << c.problem_part;
    EXPECT_TRUE(run.err.starts_with("vtx-sign: ")) << run.err;
    EXPECT_NE(run.err.find(c.problem_part), std::string::npos) << run.err;
    EXPECT_EQ(Read("server.ini"), c.ini) << c.problem_part;
  }
  const ToolRun missing = Run({"hash", "absent.ini", "files"});
  EXPECT_EQ(missing.exit_status, 1);
  EXPECT_NE(missing.err.find("absent.ini"), std::string::npos) << missing.err;
  EXPECT_FALSE(Exists("absent.ini"));
}

}  // namespace
}  // namespace qel::tools_test
