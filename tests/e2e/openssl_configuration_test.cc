// The program reads no OpenSSL configuration file: one that names a shared
// object as an engine or as a provider module, given through OPENSSL_CONF,
// gets that object loaded into a program that starts libcurl the usual way,
// and not into an ordinary http run of the program.
#include <filesystem>
#include <string>

#include "testing/files/whole_file.h"
#include "tests/e2e/program_fixture.h"

namespace qel::e2e {
namespace {

namespace fs = std::filesystem;

// Built beside the program (testing/fixtures/).
constexpr char kMarkLibrary[] = QEL_BUILD_DIR "/bin/qel_load_mark.so";
constexpr char kConfigurationReader[] = QEL_BUILD_DIR "/bin/qel_openssl_config_reader";

struct ConfigurationCase {
  const char* name;
  // The configuration's sections that load a library; "LIBRARY" stands for
  // its path.
  const char* sections;
};

class OpenSslConfigurationTest : public ProgramTest, public ::testing::WithParamInterface<ConfigurationCase> {
 protected:
  void SetUp() override {
    for (const char* fixture : {kMarkLibrary, kConfigurationReader}) {
      ASSERT_TRUE(fs::exists(fixture)) << fixture << " is not built";
    }
    std::string text = std::string("openssl_conf = openssl_init\n") + GetParam().sections;
    text.replace(text.find("LIBRARY"), 7, kMarkLibrary);
    files::WriteTextFile(configuration_, text);
  }

  // The environment that points OpenSSL at the configuration and the
  // library at its mark.
  std::vector<std::pair<std::string, std::string>> Steering() const {
    return {{"OPENSSL_CONF", configuration_}, {"QEL_LOAD_MARK", mark_}};
  }

  const std::string configuration_ = temp_.File("openssl.cnf");
  const std::string mark_ = temp_.File("loaded-by");
};

TEST_P(OpenSslConfigurationTest, NamesALibraryThatAnHttpRunDoesNotLoad) {
  // The configuration works: libcurl started the usual way loads the library.
  auto environment = processes::CleanEnvironment();
  for (const auto& [name, value] : Steering()) processes::SetVariable(environment, name, value);
  processes::SetVariable(environment, "ASAN_OPTIONS", "detect_leaks=0");
  const std::string reader_output = temp_.File("reader-output.txt");
  {
    processes::ChildProcess reader({kConfigurationReader}, environment, reader_output);
    ASSERT_FALSE(reader.Wait(30000).timed_out);
  }
  ASSERT_NE(files::ReadWholeFile(mark_).find(kConfigurationReader), std::string::npos)
      << files::ReadWholeFile(reader_output);
  fs::remove(mark_);

  extra_environment_ = Steering();
  const ProgramRun run = Run();

  ASSERT_EQ(run.result.exit_status, 0) << run.output;
  EXPECT_EQ(InstalledVersion(), demo::kOfferedVersion);
  EXPECT_FALSE(fs::exists(mark_)) << "loaded into " << files::ReadWholeFile(mark_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenSslConfigurationTest,
    ::testing::Values(ConfigurationCase{"Engine",
                                        "[openssl_init]\nengines = engines\n"
                                        "[engines]\nmark = mark_engine\n"
                                        "[mark_engine]\ndynamic_path = LIBRARY\n"},
                      ConfigurationCase{"ProviderModule",
                                        "[openssl_init]\nproviders = providers\n"
                                        "[providers]\nmark = mark_provider\n"
                                        "[mark_provider]\nmodule = LIBRARY\nactivate = 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qel::e2e
