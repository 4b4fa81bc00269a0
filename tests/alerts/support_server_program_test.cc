/*
 * Runs the built qel_support_server program as a child process and checks it from the outside. The
 * program reads an INI settings file and prints its port. It acknowledges an alert sent by the
 * real client, and prints and logs that alert without the secrets. On incomplete settings it exits
 * with status 1. ServerProgram spawns the binary found beside the test executable, with stdout and
 * stderr on one pipe. It gathers output with ReadUntil and reaps the child with Stop or Wait, and
 * its destructor stops a child that is still running.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alerts/qel_alert.h"
#include "platform/curl/curl_http_client_factory.h"
#include "testing/net/temp_dir.h"
#include "tests/alerts/alert_test_settings.h"

// posix_spawn takes the environment explicitly, so the child gets this process's environment
// through environ.
extern char** environ;

namespace qel {
namespace {

namespace fs = std::filesystem;

// The demo's support server program, run as a child with its output on a
// pipe. Stopped with SIGTERM when the test ends.
class ServerProgram {
 public:
  explicit ServerProgram(const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    read_end_ = fds[0];
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both output streams go to the pipe's write end, and the child closes its copy of the read
    // end, so only the parent reads.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    // /proc/self/exe resolves to this test binary, so the server program is looked for in the same
    // folder.
    const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "qel_support_server").string();
    std::vector<std::string> args = {program};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The strings in args stay alive until posix_spawn returns, so these pointers remain valid.
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close its write end, or reads would never reach end of output after the
    // child exits.
    close(fds[1]);
    if (error != 0) {
      close(read_end_);
      throw std::runtime_error("cannot start " + program);
    }
  }

  ~ServerProgram() {
    // Wait sets pid_ to 0, so a child that has already been reaped is not signalled again.
    if (pid_ > 0) Stop();
    close(read_end_);
  }

  // Reads output until `marker` shows up, the output ends or 5 seconds
  // pass. A sanitized server on a busy machine may take a while to speak.
  bool ReadUntil(const std::string& marker) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output_.find(marker) == std::string::npos) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      // Each poll waits at most the time left, so the 5-second deadline holds for the whole loop.
      if (left <= 0 || !ReadSome(static_cast<int>(left))) break;
    }
    return output_.find(marker) != std::string::npos;
  }

  // SIGTERM, then the rest of the output and the exit status.
  int Stop() {
    kill(pid_, SIGTERM);
    return Wait();
  }

  int Wait() {
    // Drains output until the pipe ends or stays silent for 5 s, so that output printed while
    // shutting down is kept.
    while (ReadSome(5000)) {
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
    // A child killed by a signal reports 128 plus the signal number, as shells do.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Port() const {
    const auto at = output_.find("port=");
    // Reads the number after the first "port=". The result is 0 while the program has not printed
    // it yet.
    return at == std::string::npos ? 0 : std::stoi(output_.substr(at + 5));
  }
  const std::string& output() const { return output_; }

 private:
  // False at the end of the output or after `timeout_ms` without any.
  bool ReadSome(int timeout_ms) {
    pollfd poll_fd{read_end_, POLLIN, 0};
    // poll gives 0 on time-out and a negative value on error, and both end the read.
    if (poll(&poll_fd, 1, timeout_ms) <= 0) return false;
    char buffer[4096];
    const ssize_t count = read(read_end_, buffer, sizeof buffer);
    // read returns 0 once every write end is closed, which marks the end of the output.
    if (count <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(count));
    return true;
  }

  pid_t pid_ = 0;
  int read_end_ = -1;
  std::string output_;
};

class SupportServerProgramTest : public ::testing::Test {
 protected:
  std::string WriteSettings(const std::string& lines) {
    const std::string path = folder_.File("support.ini");
    // The section header is written first, with the same CRLF line ends as the lines the tests
    // pass in.
    std::ofstream(path) << "[Deployment]\r\n" << lines;
    return path;
  }

  static std::string ReadFile(const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
  }

  net::TempDir folder_;
};

TEST_F(SupportServerProgramTest, AcknowledgesAlertsAndPrintsThemWithoutSecrets) {
  const std::string settings = WriteSettings(std::string("CryptoPassphrase=") + testing::kTestPassphrase +
                                             "\r\nAlertValidationValue=" + testing::kTestValidationValue +
                                             "\r\nAlertAckText=" + testing::kTestAckText + "\r\n");
  const std::string log = folder_.File("received.log");
  ServerProgram server({settings, "--log", log});
  // Port() means something only after "port=" has appeared, so the test stops here if it never
  // does.
  ASSERT_TRUE(server.ReadUntil("port=")) << server.output();

  platform::CurlHttpClientFactory http({.timeout_ms = 3000, .ca_file = {}});
  testing::FakePlatform test_platform({.http = &http});
  const AlertContext context(test_platform.platform,
                             testing::TestAlertSettings("http://127.0.0.1:" + std::to_string(server.Port())));
  NameValueList result;
  SendSupportAlert(context, "VT EXPRESS", "0042", "KARU", "WEB_UPDATER", "SUCCESS", "VTX UPDATED\r\nline two",
                   &result);
  // The first reply line is the acknowledgement text from the settings file, which shows the
  // program used that file.
  EXPECT_EQ(result[0], testing::kTestAckText);
  // Waiting for the alert's last data line keeps SIGTERM from arriving before the alert is
  // printed.
  ASSERT_TRUE(server.ReadUntil("line two")) << server.output();
  // Status 0 means the program ended on its own after SIGTERM, not killed by the signal, which
  // would give 128 plus the signal.
  EXPECT_EQ(server.Stop(), 0);

  // The same checks apply both to the printed output and to the --log file.
  for (const std::string& text : {server.output(), ReadFile(log)}) {
    EXPECT_NE(text.find("App_Name: VT EXPRESS\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Valid: accepted\n"), std::string::npos) << text;
    EXPECT_NE(text.find("    | VTX UPDATED\n    | line two\n"), std::string::npos) << text;
    for (const char* secret : {testing::kTestPassphrase, testing::kTestValidationValue, testing::kTestAckText}) {
      EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
  }
}

TEST_F(SupportServerProgramTest, RefusesIncompleteSettingsWithoutQuotingThem) {
  const std::string settings = WriteSettings(std::string("CryptoPassphrase=") + testing::kTestPassphrase +
                                             "\r\nAlertValidationValue=" + testing::kTestValidationValue + "\r\n");
  ServerProgram server({settings});
  // Wait, not Stop: on bad settings the program must end by itself, with status 1.
  EXPECT_EQ(server.Wait(), 1);
  EXPECT_NE(server.output().find("AlertAckText is not set"), std::string::npos) << server.output();
  EXPECT_EQ(server.output().find(testing::kTestPassphrase), std::string::npos);
  EXPECT_EQ(server.output().find(testing::kTestValidationValue), std::string::npos);
}

}  // namespace
}  // namespace qel
