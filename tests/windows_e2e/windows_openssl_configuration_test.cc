// The Windows program reads no OpenSSL configuration file: one that names
// a library as an engine and as a provider module, in the folder that its
// OpenSSL was built with or named by OPENSSL_CONF, gets nothing loaded into
// an ordinary http run.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>

#include "testing/files/whole_file.h"
#include "tests/windows_e2e/windows_program_fixture.h"
#include "utils/text_utils.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;

// OpenSSL's data folder as the program carries it ("OPENSSLDIR: \"...\"",
// the text of OpenSSL_version(OPENSSL_DIR)); empty when it carries none.
std::string BuiltInFolder(const std::string& program) {
  const std::string bytes = files::ReadWholeFile(program);
  const std::string label = "OPENSSLDIR: \"";
  const auto start = bytes.find(label);
  if (start == std::string::npos) return "";
  const auto begin = start + label.size();
  return bytes.substr(begin, bytes.find('"', begin) - begin);
}

// The path of this machine that a Windows path under Wine names: a drive's
// through the prefix's dosdevices links (c: is the prefix's drive_c, z: is
// "/"); one without a drive is on the current drive, which is Z: for the
// program (it runs in this test's folder). Each part that exists in some
// letter case is taken as it is spelt there.
std::string MachinePath(std::string windows_path) {
  std::replace(windows_path.begin(), windows_path.end(), '\\', '/');
  fs::path path = "/";
  if (windows_path.size() > 1 && windows_path[1] == ':') {
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(windows_path[0])));
    path = fs::path(demo::kWinePrefix) / "dosdevices" / (std::string(1, drive) + ":");
    windows_path.erase(0, 2);
  }
  for (const auto& part : fs::path(windows_path).relative_path()) {
    fs::path next = path / part;
    if (!fs::exists(next) && fs::is_directory(path)) {
      for (const auto& entry : fs::directory_iterator(path)) {
        if (EqualsIgnoreCase(entry.path().filename().string(), part.string())) next = entry.path();
      }
    }
    path = next;
  }
  return path.string();
}

// `file` with `text`, and the folders it needs; the file and the folders
// made for it go again on destruction.
class PlacedFile {
 public:
  PlacedFile(const std::string& file, const std::string& text) : file_(file) {
    fs::path missing = fs::path(file).parent_path();
    while (!fs::exists(missing)) {
      created_ = missing;
      missing = missing.parent_path();
    }
    fs::create_directories(fs::path(file).parent_path());
    files::WriteTextFile(file, text);
  }
  ~PlacedFile() {
    std::error_code ignored;
    fs::remove(file_, ignored);
    if (!created_.empty()) fs::remove_all(created_, ignored);
  }
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;

 private:
  fs::path file_;
  fs::path created_;
};

enum class Place { kBuiltInFolder, kNamedByOpenSslConf };

class WindowsOpenSslConfigurationTest : public WindowsProgramTest, public ::testing::WithParamInterface<Place> {
 protected:
  const std::string mark_ = temp_.File("loaded-by");
};

TEST_P(WindowsOpenSslConfigurationTest, NamesALibraryThatAnHttpRunDoesNotLoad) {
  // With "/": OpenSSL's configuration reads "\" as an escape.
  const std::string library = std::string("Z:") + QEL_WINDOWS_LOAD_MARK_PATH;
  auto environment = DisplayEnvironment();
  processes::SetVariable(environment, "QEL_LOAD_MARK", WindowsPath(mark_));
  // The library leaves its mark when a program loads it.
  ASSERT_EQ(RunUnderWine({QEL_WINDOWS_LOAD_LIBRARY_PATH, library}, environment, temp_.File("loader-output")), 0);
  ASSERT_NE(files::ReadWholeFile(mark_).find("qel_load_library.exe"), std::string::npos);
  fs::remove(mark_);

  const std::string configuration = "openssl_conf = openssl_init\n"
                                    "[openssl_init]\nengines = engines\nproviders = providers\n"
                                    "[engines]\nmark = mark_engine\n"
                                    "[mark_engine]\ndynamic_path = " + library + "\n"
                                    "[providers]\nmark = mark_provider\n"
                                    "[mark_provider]\nmodule = " + library + "\nactivate = 1\n";
  std::unique_ptr<PlacedFile> placed;
  if (GetParam() == Place::kBuiltInFolder) {
    const std::string folder = BuiltInFolder(demo::kWindowsProgram);
    ASSERT_FALSE(folder.empty()) << "the program names no OpenSSL folder";
    placed = std::make_unique<PlacedFile>(MachinePath(folder + "/openssl.cnf"), configuration);
  } else {
    const std::string file = temp_.File("openssl.cnf");
    placed = std::make_unique<PlacedFile>(file, configuration);
    extra_environment_.emplace_back("OPENSSL_CONF", WindowsPath(file));
  }
  extra_environment_.emplace_back("QEL_LOAD_MARK", WindowsPath(mark_));

  const e2e::ProgramRun run = RunWindows();

  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  EXPECT_FALSE(fs::exists(mark_)) << "loaded: " << files::ReadWholeFile(mark_);
}

INSTANTIATE_TEST_SUITE_P(Places, WindowsOpenSslConfigurationTest,
                         ::testing::Values(Place::kBuiltInFolder, Place::kNamedByOpenSslConf),
                         [](const auto& info) {
                           return std::string(info.param == Place::kBuiltInFolder ? "BuiltInFolder"
                                                                                  : "NamedByOpenSslConf");
                         });

}  // namespace
}  // namespace qel::windows_e2e
