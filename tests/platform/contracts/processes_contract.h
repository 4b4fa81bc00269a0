#pragma once

// The contract of Processes, one suite for every implementation: each test
// program includes this header once and instantiates the suite with its own
// implementations (ProcessesContractTest, parameter ProcessesImplementation).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "utils/process_runner.h"

namespace qel::platform::contract {

// One implementation of Processes, with a test child program whose
// arguments are steps run in order:
//   exit N           ends with exit code N (0 to 255 here)
//   sleep MS         sleeps MS milliseconds
//   args FILE        writes every argument, one per line, to FILE
//   note TEXT        does nothing: TEXT only travels in the arguments
//   grandchild FILE  starts a program of its own that writes its process id
//                    to FILE and sleeps 20 s
// Without an exit step it ends with code 0.
class ProcessesUnderTest {
 public:
  virtual ~ProcessesUnderTest() = default;

  virtual Processes& processes() = 0;
  virtual Clock& clock() = 0;
  // The files the test's programs are written to and pinned from.
  virtual Files& files() = 0;
  // The test child program's path.
  virtual std::string child() = 0;
  // `name` ("/" between its components) in a scratch folder, spelled with
  // the system's separator.
  virtual std::string File(const std::string& name) = 0;
  virtual void MakeDirectory(const std::string& path) = 0;
  // False for an implementation that runs no program, so that nothing a
  // program does (its arguments, what it starts) can be seen.
  virtual bool runs_programs() = 0;
  // True where a pinned program's name cannot take another file while the
  // pin holds it (Windows).
  virtual bool pins_hold_their_name() = 0;

  // Whether `child`'s process has ended, asked at any later time, also once
  // the object is gone.
  virtual std::function<bool()> EndOf(ChildProcess& child) = 0;
  // Whether the process whose id the child's "grandchild" step wrote to
  // `record` has ended; empty when no id appeared within five seconds.
  virtual std::function<bool()> EndOfGrandchild(const std::string& record) = 0;
  // The exit code of a child that Terminate ended.
  virtual std::int32_t terminated_exit_code() = 0;
  // The system's text for an error code.
  virtual std::string ErrorText(int code) = 0;
  // The error codes of a program that does not exist.
  virtual std::vector<int> not_found_codes() = 0;
  // After every case: checks that nothing the case started is left over.
  virtual void ExpectNothingLeft() {}
};

struct ProcessesImplementation {
  const char* name;
  std::function<std::unique_ptr<ProcessesUnderTest>()> make;
};

// Names the implementation in gtest's messages.
inline void PrintTo(const ProcessesImplementation& implementation, std::ostream* out) { *out << implementation.name; }

inline std::string ProcessesImplementationName(const ::testing::TestParamInfo<ProcessesImplementation>& info) {
  return info.param.name;
}

inline std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Waits up to five seconds for `ended` to hold.
inline bool EndsSoon(const std::function<bool()>& ended) {
  for (int i = 0; i < 500; ++i) {
    if (ended()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds{10});
  }
  return false;
}

class ProcessesContractTest : public ::testing::TestWithParam<ProcessesImplementation> {
 protected:
  void SetUp() override { under_test_ = GetParam().make(); }
  void TearDown() override { under_test_->ExpectNothingLeft(); }

  Processes& processes() { return under_test_->processes(); }
  std::string Child() { return Quoted(under_test_->child()); }
  std::int32_t Run(const std::string& steps, int timeout_ms = 0) {
    return RunProcess(processes(), under_test_->clock(), Child() + " " + steps, timeout_ms);
  }
  // A run of `command_line`, for a matcher of what it raises.
  auto Running(const std::string& command_line, int timeout_ms) {
    return [this, command_line, timeout_ms] {
      RunProcess(processes(), under_test_->clock(), command_line, timeout_ms);
    };
  }
  // A copy of the test child at `path`, as a file arrives from a server
  // (on POSIX without the execute right).
  void CopyChild(const std::string& path) {
    under_test_->files().WriteAtomically(path, under_test_->files().ReadAll(under_test_->child()));
  }
  std::vector<std::string> LinesOf(const std::string& path) {
    std::vector<std::string> lines;
    const std::string text = under_test_->files().ReadAll(path);
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }
  // Start of `command_line` raises "<code>: <the system's text for it>",
  // one of the not-found codes when `not_found`.
  void ExpectStartError(const std::string& command_line, bool not_found) {
    SCOPED_TRACE(command_line);
    try {
      processes().Start(command_line);
      ADD_FAILURE() << "started";
    } catch (const Exception& error) {
      const std::string message = error.Message();
      char* end = nullptr;
      const long code = std::strtol(message.c_str(), &end, 10);
      EXPECT_NE(code, 0) << message;
      EXPECT_EQ(std::string(end), ": " + under_test_->ErrorText(static_cast<int>(code))) << message;
      if (not_found) {
        EXPECT_THAT(under_test_->not_found_codes(), ::testing::Contains(code)) << message;
      }
    }
  }

  std::unique_ptr<ProcessesUnderTest> under_test_;
};

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

TEST_P(ProcessesContractTest, ReturnsExitCodesUnchanged) {
  EXPECT_EQ(Run("exit 0"), 0);
  EXPECT_EQ(Run("exit 1"), 1);
  EXPECT_EQ(Run("sleep 100 exit 42", 5000), 42);
  EXPECT_EQ(Run("exit 255"), 255);
}

TEST_P(ProcessesContractTest, ReportsARunningChildUntilItEnds) {
  const auto child = processes().Start(Child() + " sleep 300 exit 3");
  EXPECT_FALSE(child->WaitForExit(10));
  EXPECT_EQ(child->ExitCode(), std::nullopt);
  EXPECT_TRUE(child->WaitForExit(5000));
  EXPECT_EQ(child->ExitCode(), 3);
  EXPECT_EQ(child->ExitCode(), 3);
}

TEST_P(ProcessesContractTest, ATimeOutEndsTheChildAndRaises) {
  const std::string command_line = Child() + " sleep 20000";
  const std::uint32_t start = under_test_->clock().TickCount();
  EXPECT_THAT(Running(command_line, 200),
              ThrowsMessage<Exception>(command_line + " exceeded timeout setting and has been closed."));
  EXPECT_LT(under_test_->clock().TickCount() - start, 10000u) << "ended by the time-out, not by the child's own end";
}

TEST_P(ProcessesContractTest, AProgramThatCannotStartRaisesTheSystemsError) {
  const std::string text = under_test_->File("readme.exe");
  under_test_->files().WriteAtomically(text, "plain text\n");
  ExpectStartError(Quoted(under_test_->File("no such folder/prog.exe")) + " /s", true);
  ExpectStartError("qel-no-such-program-anywhere /s", true);
  ExpectStartError(Quoted(text), false);
  ExpectStartError("", false);
  EXPECT_THAT(Running("qel-no-such-program-anywhere /s", 0),
              ThrowsMessage<Exception>(StartsWith(
                  "A problem occurred when trying to run qel-no-such-program-anywhere /s\rThe exception was: ")));
  EXPECT_THAT(Running("", 0), ThrowsMessage<Exception>(StartsWith("A problem occurred when trying to run \r")));
}

TEST_P(ProcessesContractTest, RunsAQuotedProgramPathWithBlanksAndUnicode) {
  if (!under_test_->runs_programs()) {
    GTEST_SKIP() << "this implementation runs no program that could record its arguments";
  }
  const std::string folder = under_test_->File("a folder \xC3\xA9");
  under_test_->MakeDirectory(folder);
  const std::string program = under_test_->File("a folder \xC3\xA9/child program.exe");
  CopyChild(program);
  const std::string record = under_test_->File("args \xE2\x82\xAC.txt");

  EXPECT_EQ(RunProcess(processes(), under_test_->clock(),
                       Quoted(program) + " args " + Quoted(record) + " note \"two words\" note caf\xC3\xA9", 5000),
            0);

  EXPECT_THAT(LinesOf(record), ElementsAre(program, "args", record, "note", "two words", "note", "caf\xC3\xA9"));
}

TEST_P(ProcessesContractTest, DestroyingARunningChildEndsIt) {
  std::function<bool()> ended;
  {
    const auto child = processes().Start(Child() + " sleep 20000");
    ended = under_test_->EndOf(*child);
    EXPECT_FALSE(ended());
  }
  EXPECT_TRUE(ended()) << "ended before the destruction returned";
}

TEST_P(ProcessesContractTest, TerminateEndsWhatTheChildStartedToo) {
  if (!under_test_->runs_programs()) GTEST_SKIP() << "this implementation runs no program that could start another";
  const std::string record = under_test_->File("grandchild");
  const auto child = processes().Start(Child() + " grandchild " + Quoted(record) + " sleep 20000");
  const std::function<bool()> grandchild_ended = under_test_->EndOfGrandchild(record);
  ASSERT_TRUE(grandchild_ended) << "the grandchild did not start";
  child->Terminate();
  EXPECT_EQ(child->ExitCode(), under_test_->terminated_exit_code());
  EXPECT_TRUE(EndsSoon(grandchild_ended)) << "the grandchild still runs";
}

TEST_P(ProcessesContractTest, ATimeOutAlsoEndsWhatTheChildStarted) {
  if (!under_test_->runs_programs()) GTEST_SKIP() << "this implementation runs no program that could start another";
  const std::string record = under_test_->File("grandchild");
  const std::string command_line = Child() + " grandchild " + Quoted(record) + " sleep 20000";
  // Long enough for the child to start its grandchild on a busy machine
  // (Wine takes a second there), far short of the child's own end.
  EXPECT_THAT(Running(command_line, 3000),
              ThrowsMessage<Exception>(command_line + " exceeded timeout setting and has been closed."));
  const std::function<bool()> grandchild_ended = under_test_->EndOfGrandchild(record);
  ASSERT_TRUE(grandchild_ended) << "the grandchild did not start";
  EXPECT_TRUE(EndsSoon(grandchild_ended)) << "the grandchild still runs";
}

// The pinned file runs, whatever its name comes to name and whatever the
// command line's first token names: that only names the program to itself.
TEST_P(ProcessesContractTest, StartPinnedStartsThePinnedFile) {
  if (!under_test_->runs_programs()) {
    GTEST_SKIP() << "this implementation runs no program that could record its arguments";
  }
  const std::string program = under_test_->File("setup.exe");
  CopyChild(program);
  const std::string record = under_test_->File("args.txt");
  const auto pinned = under_test_->files().Pin(program);
  const auto plant = [&] { under_test_->files().WriteAtomically(program, "planted"); };
  if (under_test_->pins_hold_their_name()) {
    EXPECT_THROW(plant(), Exception);
  } else {
    plant();
  }

  const auto child =
      processes().StartPinned(*pinned, "qel-no-such-program.exe args " + Quoted(record) + " sleep 300 exit 7");

  if (under_test_->pins_hold_their_name()) {
    EXPECT_THROW(plant(), Exception) << "held while it runs";
  }
  ASSERT_TRUE(child->WaitForExit(5000));
  EXPECT_EQ(child->ExitCode(), 7);
  EXPECT_THAT(LinesOf(record), ElementsAre("qel-no-such-program.exe", "args", record, "sleep", "300", "exit", "7"));
}

}  // namespace qel::platform::contract
