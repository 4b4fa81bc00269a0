/*
 * Tests the POSIX process layer: the splitting of command lines, the parsing of exit-code text,
 * and the running of a helper child program. The child's arguments are a list of steps, such as
 * exiting with a code, ending by a signal, sleeping, or recording the path of its exit-code file.
 * RunProcess, Start, and StartPinned are checked for exit codes, time-outs, termination, and a
 * private exit-code file per child that overrides the exit status only when it is a regular file.
 * Pinned starts run the descriptor that Pin opened. TearDown requires that every child has been
 * reaped.
 */
#include "platform/posix/posix_processes.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/posix/command_line.h"
#include "platform/posix/exit_code_file.h"
#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_pinned_file.h"
#include "platform/posix/posix_system_info.h"
#include "testing/fakes/fake_files.h"
#include "testing/net/temp_dir.h"
#include "utils/process_runner.h"

namespace qel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::ThrowsMessage;

// Path of the helper child program, set at build time.
const std::string kChild = QEL_TEST_CHILD_PATH;

TEST(SplitCommandLineTest, BlanksSeparateAndDoubleQuotesGroup) {
  struct Case {
    const char* line;
    std::vector<std::string> arguments;
  };
  // Blanks separate arguments and double quotes group without being kept, so a"b c"d becomes "ab
  // cd". "" gives an empty argument, and an unclosed quote runs to the end. Backslashes and shell
  // characters stay plain text.
  const Case cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog \t a  ", {"prog", "a"}},
      {R"("C:\Program Files\x.exe" /s)", {R"(C:\Program Files\x.exe)", "/s"}},
      {R"(a"b c"d e)", {"ab cd", "e"}},
      {R"(prog "" x)", {"prog", "", "x"}},
      {R"(prog "open ended)", {"prog", "open ended"}},
      {R"(prog it's;$(rm) `x` | y)", {"prog", "it's;$(rm)", "`x`", "|", "y"}},
      {"", {}},
      {"   ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.arguments) << c.line;
  }
}

// True when this process has no child left, running or unreaped.
bool NoChildrenLeft() {
  int status = 0;
  // Only ECHILD means that no children exist at all. A running child gives 0, and a finished but
  // unreaped child is reaped by this call and returns its pid.
  return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Keeps a path with blanks, such as the folder file "code elsewhere", as one argument after
// splitting.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

class PosixProcessesTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(NoChildrenLeft()); }

  std::int32_t Run(const std::string& arguments, int timeout_ms = 0) {
    // Quotes the child's path and puts it in front of the steps.
    return RunProcess(processes_, clock_, Quoted(kChild) + " " + arguments, timeout_ms);
  }

  // Runs the child as Run does, with a time-out of a minute, in another
  // thread, so that a wait that hangs fails the test instead of blocking the
  // suite: past ten seconds the test opens the exit-code file that `record`
  // names (the child's "where" step) for writing and closes it again, until
  // a reader blocked on a FIFO there goes on.
  std::int32_t RunUnlessTheWaitHangs(const std::string& arguments, const std::string& record) {
    // The lambda captures by reference. run.get() is reached on every path, so the captured
    // references stay valid while the thread runs.
    auto run = std::async(std::launch::async, [&] { return Run(arguments, 60000); });
    if (run.wait_for(std::chrono::seconds{10}) == std::future_status::timeout) {
      ADD_FAILURE() << "the wait hung";
      std::string path;
      // The first line of the record is the exit-code file path that the child's "where" step
      // wrote.
      std::getline(std::ifstream(record), path);
      while (run.wait_for(std::chrono::milliseconds{100}) == std::future_status::timeout) {
        // A non-blocking open for writing fails while a FIFO has no reader. Once the child's wait
        // is blocked reading it, the open succeeds, and the close gives that reader end of file.
        // Retrying every 100 ms therefore releases it. O_CLOEXEC keeps children started meanwhile
        // from inheriting the descriptor.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
      }
    }
    return run.get();
  }

  // A run of `command_line`, for a matcher of what it raises.
  auto Running(const std::string& command_line, int timeout_ms) {
    // Captures copies, because the returned callable outlives this call inside EXPECT_THAT.
    return [this, command_line, timeout_ms] { RunProcess(processes_, clock_, command_line, timeout_ms); };
  }

  // Waits up to five seconds for the child to create `path`.
  static bool AppearsSoon(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
      if (std::filesystem::exists(path)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds{10});
    }
    return false;
  }

  PosixProcesses processes_;
  PosixClock clock_;
  net::TempDir folder_;
};

TEST_F(PosixProcessesTest, ReportsAnEndBySignalAs128PlusItsNumber) {
  // SIGKILL is 9, giving 137, and SIGTERM is 15, giving 143.
  EXPECT_EQ(Run("signal 9"), 128 + SIGKILL);
  EXPECT_EQ(Run("signal 15"), 128 + SIGTERM);
}

TEST_F(PosixProcessesTest, TerminateKillsAChildThatIgnoresThePoliteRequest) {
  const std::string ready = folder_.File("ready");
  const auto child =
      processes_.Start(Quoted(kChild) + " ignore-term args " + Quoted(ready) + " sleep 20000");
  ASSERT_TRUE(AppearsSoon(ready));
  child->Terminate();
  // The code of SIGKILL, not SIGTERM, shows that Terminate went on to kill the child.
  EXPECT_EQ(child->ExitCode(), 128 + SIGKILL);
}

TEST(ParseExitCodeTextTest, OneDecimalIntegerWithBlanksAndALineEndAround) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> code;
  };
  // One optionally signed decimal integer, with optional blanks and a line end around it, that
  // fits in 32 bits: 2147483647 passes and 2147483648 fails. Empty text, blanks only, inner
  // blanks, hex, exponents, a doubled sign, or a lone sign give nullopt.
  const Case cases[] = {
      {"300", 300},         {"300\n", 300},      {" \t65999\r\n", 65999}, {"0\n", 0},
      {"-1", -1},           {"+260", 260},        {"2147483647", 2147483647}, {"", std::nullopt},
      {" \r\n", std::nullopt}, {"abc", std::nullopt}, {"30 0", std::nullopt},   {"300x", std::nullopt},
      {"0x12C", std::nullopt},  {"3e2", std::nullopt}, {"+-5", std::nullopt},    {"-", std::nullopt},
      {"2147483648", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseExitCodeText(c.text), c.code) << "'" << c.text << "'";
  }
}

TEST_F(PosixProcessesTest, AChildThatEndsOnItsOwnReportsItsCodeThroughTheExitCodeFile) {
  EXPECT_EQ(Run("code 300"), 300);
  // The file's 65999 replaces exit status 1, and a 0 in the file replaces status 5.
  EXPECT_EQ(Run("code 65999 exit 1", 5000), 65999) << "the file wins over the status";
  EXPECT_EQ(Run("code 0 exit 5"), 0);
  EXPECT_EQ(Run("code not-a-number exit 7"), 7) << "anything but an integer leaves the status";
  // The signal's 128+15 is reported even though the file holds 300.
  EXPECT_EQ(Run("code 300 signal 15"), 128 + SIGTERM) << "a signal's end ignores the file";
  const std::string command_line = Quoted(kChild) + " code 300 sleep 20000";
  // A 200 ms time-out against a 20 s sleep is expected to raise the message built from the whole
  // command line.
  EXPECT_THAT(Running(command_line, 200),
              ThrowsMessage<Exception>(command_line + " exceeded timeout setting and has been closed."));
}

TEST_F(PosixProcessesTest, EachChildGetsAFreshPrivateExitCodeFileThatIsRemovedAfterwards) {
  const std::string first_record = folder_.File("first");
  const std::string second_record = folder_.File("second");
  ::setenv(kExitCodeFileVariable, "/inherited/from/our/parent", 1);
  const auto child = processes_.Start(Quoted(kChild) + " where " + Quoted(first_record) + " sleep 300");
  ::unsetenv(kExitCodeFileVariable);
  ASSERT_TRUE(AppearsSoon(first_record));
  std::string first;
  std::getline(std::ifstream(first_record), first);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first, "/inherited/from/our/parent");
  struct stat file {};
  struct stat folder {};
  ASSERT_EQ(::stat(first.c_str(), &file), 0);
  // The file starts empty, and its folder is open to the owner only.
  EXPECT_EQ(file.st_size, 0);
  ASSERT_EQ(::stat(std::filesystem::path(first).parent_path().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);

  ASSERT_TRUE(child->WaitForExit(5000));
  EXPECT_EQ(child->ExitCode(), 0);
  // Once the child has exited, the private folder is removed.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(first).parent_path()));

  Run("where " + Quoted(second_record));
  std::string second;
  std::getline(std::ifstream(second_record), second);
  // A second run gets a different file whose folder is also removed.
  EXPECT_NE(second, first);
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(second).parent_path()));
}

// Whatever a child leaves in the place of its exit-code file, the wait ends
// at once and only a regular file of the child's own speaks; anything else
// leaves the exit status to decide.
TEST_F(PosixProcessesTest, NothingButARegularExitCodeFileSpeaksAndNothingInItsPlaceHoldsTheWaitUp) {
  const std::string elsewhere = folder_.File("code elsewhere");
  // A real file holding 300, for the symbolic-link case to point at.
  std::ofstream(elsewhere) << "300\n";
  struct Case {
    const char* what;
    std::string steps;
    std::int32_t code;
  };
  // Only the first case may give 300. Everything else in the file's place, including a 300 that
  // arrives later through a FIFO and 300 followed by 80 blanks, leaves exit status 7 to decide.
  const Case cases[] = {
      {"the file itself", "code 300 exit 7", 300},
      {"a FIFO that nobody writes", "replace-code fifo exit 7", 7},
      {"a FIFO that a grandchild fills 2 s later", "replace-code fifo late-code 300 exit 7", 7},
      {"a symbolic link to a file holding 300", "link-code " + Quoted(elsewhere) + " exit 7", 7},
      {"a folder", "replace-code folder exit 7", 7},
      {"300 padded beyond an exit code's length", "code \"300" + std::string(80, ' ') + "\" exit 7", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string record = folder_.File("where");
    // Removes the record left by the previous case, so that the path read back belongs to this
    // run.
    std::filesystem::remove(record);
    EXPECT_EQ(RunUnlessTheWaitHangs("where " + Quoted(record) + " " + c.steps, record), c.code);
  }
}

// Puts a new file with `content` in the place of `path`, as a rename does.
void RenameOver(const std::string& path, const std::string& content) {
  std::ofstream(path + ".new") << content;
  // After the rename, the name refers to a new file, while a descriptor already open still refers
  // to the old one.
  std::filesystem::rename(path + ".new", path);
}

std::vector<std::string> LinesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A pinned script runs, even when another program has taken its name since,
// and speaks through the exit-code file; the name only travels as an
// argument.
TEST_F(PosixProcessesTest, StartPinnedRunsAPinnedScriptWhateverComesToItsName) {
  const std::string program = folder_.File("setup");
  const std::string record = folder_.File("args.txt");
  // The script prints "pinned" and its arguments to the record, writes 300 to the exit-code file,
  // and exits 1. The 0644 mode leaves it without execute permission.
  std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' pinned \"$@\" > '" << record
                         << "'\necho 300 > \"$QEL_EXIT_CODE_FILE\"\nexit 1\n";
  ::chmod(program.c_str(), 0644);
  PosixFiles files;
  const auto pinned = files.Pin(program);
  // The planted script would print "planted" and exit 9, so either result would show that the
  // name, not the pin, was run.
  RenameOver(program, "#!/bin/sh\necho planted > '" + record + "'\nexit 9\n");

  const auto child = processes_.StartPinned(*pinned, Quoted(program) + " args " + Quoted(record) + " code 300");

  ASSERT_TRUE(child->WaitForExit(5000));
  EXPECT_EQ(child->ExitCode(), 300);
  // "$@" does not include the program name, so the record shows only the given arguments after
  // "pinned".
  EXPECT_THAT(LinesOf(record), ElementsAre("pinned", "args", record, "code", "300"));
  struct stat info {};
  ASSERT_EQ(::fstat(dynamic_cast<PosixPinnedFile&>(*pinned).Fd(), &info), 0);
  // Execute permission is set on the pinned file itself, read through the pin's descriptor.
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
}

TEST_F(PosixProcessesTest, StartPinnedRaisesTheStartErrorForAFileThatIsNoProgram) {
  const std::string text = folder_.File("readme.exe");
  std::ofstream(text) << "plain text\n";
  PosixFiles files;
  const auto pinned = files.Pin(text);
  EXPECT_THAT([&] { processes_.StartPinned(*pinned, Quoted(text)); },
              ThrowsMessage<Exception>(std::to_string(ENOEXEC) + ": Exec format error"));
  testing::FakeFiles fake;
  fake.AddFile("/program/setup", "\x7F" "ELF");
  const auto foreign = fake.Pin("/program/setup");
  // A pin made by FakeFiles is expected to fail with EBADF.
  EXPECT_THAT([&] { processes_.StartPinned(*foreign, "/program/setup"); },
              ThrowsMessage<Exception>(std::to_string(EBADF) + ": Bad file descriptor"));
}

// The pin's descriptor is kept open for the pinned program only: another
// program started meanwhile does not inherit it.
TEST_F(PosixProcessesTest, OtherProgramsDoNotInheritThePinnedDescriptor) {
  const std::string program = folder_.File("setup");
  std::filesystem::copy_file(kChild, program);
  PosixFiles files;
  const auto pinned = files.Pin(program);
  const std::string descriptor = dynamic_cast<PosixPinnedFile&>(*pinned).ProcName();
  const auto started = processes_.StartPinned(*pinned, Quoted(program) + " sleep 300");
  // A shell started while the pinned child runs checks the name that ProcName gives. Status 1 from
  // test means the name does not exist there.
  EXPECT_EQ(RunProcess(processes_, clock_, "/bin/sh -c \"test -e " + descriptor + "\"", 5000), 1)
      << descriptor << " was inherited";
  ASSERT_TRUE(started->WaitForExit(5000));
  // The pinned child sleeps 300 ms and exits with 0.
  EXPECT_EQ(started->ExitCode(), 0);
}

TEST(PosixSystemInfoTest, HasNoPolicyStoreSoElevationPromptsAreOff) {
  PosixSystemInfo system;
  EXPECT_GE(system.MajorVersion(), 6);
  // Expects a major version of at least 6, and elevation prompts reported off.
  EXPECT_FALSE(IsUACEnabled(system));
}

}  // namespace
}  // namespace qel::platform
