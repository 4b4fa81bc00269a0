// The Processes contract on the POSIX processes and on the fake.
#include "tests/platform/contracts/processes_contract.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/posix/command_line.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_processes.h"
#include "testing/fakes/fake_clock.h"
#include "testing/fakes/fake_files.h"
#include "testing/fakes/fake_processes.h"
#include "testing/net/temp_dir.h"

namespace qel::platform::contract {
namespace {

// Whether process `pid` has ended: gone, or a zombie waiting for its reaper.
bool HasEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto state_at = line.rfind(')') + 2;
  return state_at < line.size() && line[state_at] == 'Z';
}

class PosixProcessesUnderTest final : public ProcessesUnderTest {
 public:
  Processes& processes() override { return processes_; }
  Clock& clock() override { return clock_; }
  Files& files() override { return files_; }
  std::string child() override { return QEL_TEST_CHILD_PATH; }
  std::string File(const std::string& name) override { return folder_.File(name); }
  void MakeDirectory(const std::string& path) override { std::filesystem::create_directories(path); }
  bool runs_programs() override { return true; }
  bool pins_hold_their_name() override { return false; }

  // Ended and reaped: the process id names nothing any more.
  std::function<bool()> EndOf(ChildProcess& child) override {
    const pid_t pid = dynamic_cast<PosixChildProcess&>(child).pid();
    return [pid] { return ::kill(pid, 0) == -1 && errno == ESRCH; };
  }
  std::function<bool()> EndOfGrandchild(const std::string& record) override {
    if (!EndsSoon([&] { return std::filesystem::exists(record); })) return {};
    pid_t grandchild = 0;
    std::ifstream(record) >> grandchild;
    if (grandchild <= 0) return {};
    return [grandchild] { return HasEnded(grandchild); };
  }
  std::int32_t terminated_exit_code() override { return 128 + SIGTERM; }
  std::string ErrorText(int code) override { return std::system_category().message(code); }
  std::vector<int> not_found_codes() override { return {ENOENT}; }
  // No child is left running or unreaped.
  void ExpectNothingLeft() override {
    int status = 0;
    EXPECT_TRUE(::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD) << "a child is left";
  }

 private:
  net::TempDir folder_;
  PosixFiles files_;
  PosixProcesses processes_;
  PosixClock clock_;
};

// The fake's children follow scripts, which this Processes writes from
// each command line as the test child would run it: a program other than
// the child cannot start ("2: No such file or directory"); "exit N" gives
// the exit code; a child that sleeps first is still running at its first
// wait and has ended at its second, and one that sleeps 10 s or more never
// ends by itself. Sleep moves the fake clock.
class ScriptingProcesses final : public Processes {
 public:
  static constexpr const char* kChild = "/program/child";

  explicit ScriptingProcesses(testing::FakeClock& clock) {
    fake_.SetOnSleep([&clock](int milliseconds) { clock.Advance(std::chrono::milliseconds{milliseconds}); });
  }

  std::unique_ptr<ChildProcess> Start(const std::string& command_line) override {
    fake_.AddChild(ScriptOf(command_line));
    return fake_.Start(command_line);
  }
  std::unique_ptr<ChildProcess> StartPinned(PinnedFile& image, const std::string& command_line) override {
    fake_.AddChild(ScriptOf(command_line));
    return fake_.StartPinned(image, command_line);
  }
  void Sleep(int milliseconds) override { fake_.Sleep(milliseconds); }

  const testing::FakeProcesses::Record& record() const { return fake_.record(); }

 private:
  static testing::FakeChildScript ScriptOf(const std::string& command_line) {
    const std::vector<std::string> arguments = SplitCommandLine(command_line);
    if (arguments.empty() || arguments.front() != kChild) {
      return testing::FakeChildScript::StartFails("2: No such file or directory");
    }
    std::int32_t code = 0;
    int sleep_ms = 0;
    for (std::size_t i = 1; i + 1 < arguments.size(); i += 2) {
      if (arguments[i] == "exit") code = std::stoi(arguments[i + 1]);
      if (arguments[i] == "sleep") sleep_ms += std::stoi(arguments[i + 1]);
    }
    if (sleep_ms >= 10000) return testing::FakeChildScript::NeverEnds();
    return testing::FakeChildScript::Exits(code, sleep_ms > 0 ? 2 : 0);
  }

  testing::FakeProcesses fake_;
};

class FakeProcessesUnderTest final : public ProcessesUnderTest {
 public:
  FakeProcessesUnderTest() {
    files_.AddFile(ScriptingProcesses::kChild, "the test child");
    files_.AddDirectory("/scratch");
  }

  Processes& processes() override { return processes_; }
  Clock& clock() override { return clock_; }
  Files& files() override { return files_; }
  std::string child() override { return ScriptingProcesses::kChild; }
  std::string File(const std::string& name) override { return "/scratch/" + name; }
  void MakeDirectory(const std::string& path) override { files_.AddDirectory(path); }
  bool runs_programs() override { return false; }
  bool pins_hold_their_name() override { return false; }

  // A child released while it runs is counted as ended by its release.
  std::function<bool()> EndOf(ChildProcess&) override {
    const int before = processes_.record().released_running;
    return [this, before] { return processes_.record().released_running > before; };
  }
  std::function<bool()> EndOfGrandchild(const std::string&) override { return {}; }
  std::int32_t terminated_exit_code() override { return 0; }
  std::string ErrorText(int code) override { return std::system_category().message(code); }
  std::vector<int> not_found_codes() override { return {ENOENT}; }

 private:
  testing::FakeFiles files_;
  testing::FakeClock clock_;
  ScriptingProcesses processes_{clock_};
};

INSTANTIATE_TEST_SUITE_P(
    Implementations, ProcessesContractTest,
    ::testing::Values(ProcessesImplementation{"Posix", [] { return std::make_unique<PosixProcessesUnderTest>(); }},
                      ProcessesImplementation{"Fake", [] { return std::make_unique<FakeProcessesUnderTest>(); }}),
    ProcessesImplementationName);

}  // namespace
}  // namespace qel::platform::contract
