#include "platform/win32/win32_processes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_error.h"
#include "platform/win32/win32_files.h"
#include "tests/platform/win32/test_support.h"
#include "utils/process_runner.h"

namespace qel::platform {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

// A handle on process `id` that sees its end; invalid when it has gone.
UniqueHandle WatchProcess(DWORD id) { return UniqueHandle(::OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, id)); }

bool Ends(const UniqueHandle& process, DWORD milliseconds) {
  return ::WaitForSingleObject(process.Get(), milliseconds) == WAIT_OBJECT_0;
}

class Win32ProcessesTest : public ::testing::Test {
 protected:
  std::int32_t Run(const std::string& arguments, int timeout_ms = 0) {
    return RunProcess(processes_, clock_, Quoted(kChild) + " " + arguments, timeout_ms);
  }

  // The grandchild whose process id the child wrote to `record`.
  UniqueHandle Grandchild(const std::string& record) {
    if (!AppearsSoon(record)) return UniqueHandle();
    DWORD id = 0;
    std::ifstream(FsPath(record)) >> id;
    return WatchProcess(id);
  }

  const std::string kChild = ChildProgram();
  Win32Processes processes_;
  Win32Clock clock_;
  TempFolder folder_;
};

TEST_F(Win32ProcessesTest, ReturnsTheFull32BitExitCode) {
  struct Case {
    const char* code;
    std::int32_t expected;
  };
  const Case cases[] = {{"0", 0}, {"1", 1}, {"300", 300}, {"70000", 70000}, {"-1", -1},
                        {"4294967295", -1}, {"2147483648", -2147483647 - 1}, {"259", 259}};
  for (const Case& c : cases) EXPECT_EQ(Run(std::string("exit ") + c.code, 5000), c.expected) << c.code;
}

TEST_F(Win32ProcessesTest, ReportsARunningChildUntilItEnds) {
  const auto child = processes_.Start(Quoted(kChild) + " sleep 300 exit 3");
  EXPECT_FALSE(child->WaitForExit(10));
  EXPECT_EQ(child->ExitCode(), std::nullopt);
  EXPECT_TRUE(child->WaitForExit(5000));
  EXPECT_EQ(child->ExitCode(), 3);
  EXPECT_EQ(child->ExitCode(), 3);
}

TEST_F(Win32ProcessesTest, ATimeOutEndsTheChildAndRaises) {
  const std::string command_line = Quoted(kChild) + " sleep 20000";
  EXPECT_THAT([&] { RunProcess(processes_, clock_, command_line, 200); },
              ThrowsMessage<Exception>(command_line + " exceeded timeout setting and has been closed."));
}

// The start error of `command_line`: "<code>: <the system's text for it>".
void ExpectStartError(Processes& processes, const std::string& command_line) {
  try {
    processes.Start(command_line);
    ADD_FAILURE() << command_line << " started";
  } catch (const Exception& error) {
    const std::string message = error.Message();
    char* end = nullptr;
    const unsigned long code = std::strtoul(message.c_str(), &end, 10);
    EXPECT_NE(code, 0u) << message;
    EXPECT_EQ(std::string(end), ": " + SystemErrorText(static_cast<DWORD>(code))) << message;
  }
}

TEST_F(Win32ProcessesTest, AProgramThatCannotStartRaisesTheSystemsError) {
  const std::string text = folder_.File("readme.exe");
  std::ofstream(FsPath(text)) << "plain text\n";
  ExpectStartError(processes_, Quoted(folder_.File("no such folder\\prog.exe")) + " /s");
  ExpectStartError(processes_, "qel-no-such-program-anywhere /s");
  ExpectStartError(processes_, Quoted(text));
  ExpectStartError(processes_, "");
  EXPECT_THAT([&] { RunProcess(processes_, clock_, "qel-no-such-program-anywhere /s", 0); },
              ThrowsMessage<Exception>(StartsWith(
                  "A problem occurred when trying to run qel-no-such-program-anywhere /s\rThe exception was: ")));
}

TEST_F(Win32ProcessesTest, RunsAQuotedProgramPathWithBlanksAndUnicode) {
  const std::string folder = folder_.File("a folder \xC3\xA9");
  ASSERT_TRUE(std::filesystem::create_directory(FsPath(folder)));
  const std::string program = folder + "\\child program.exe";
  std::filesystem::copy_file(FsPath(kChild), FsPath(program));
  const std::string record = folder_.File("args \xE2\x82\xAC.txt");

  EXPECT_EQ(RunProcess(processes_, clock_,
                       Quoted(program) + " args " + Quoted(record) + " note \"two words\" note caf\xC3\xA9", 5000),
            0);

  const std::vector<std::string> lines = RecordedArguments(record);
  EXPECT_THAT(lines, ElementsAre(program, "args", record, "note", "two words", "note", "caf\xC3\xA9"));
}

TEST_F(Win32ProcessesTest, DestroyingARunningChildEndsIt) {
  UniqueHandle watched;
  {
    const auto child = processes_.Start(Quoted(kChild) + " sleep 20000");
    watched = WatchProcess(dynamic_cast<Win32ChildProcess&>(*child).process_id());
    ASSERT_TRUE(watched.Valid());
    EXPECT_FALSE(Ends(watched, 0));
  }
  EXPECT_TRUE(Ends(watched, 0)) << "ended before the destruction returned";
}

TEST_F(Win32ProcessesTest, TerminateEndsWhatTheChildStartedToo) {
  const std::string record = folder_.File("grandchild");
  const auto child = processes_.Start(Quoted(kChild) + " grandchild " + Quoted(record) + " sleep 20000");
  const UniqueHandle grandchild = Grandchild(record);
  ASSERT_TRUE(grandchild.Valid());
  child->Terminate();
  EXPECT_EQ(child->ExitCode(), 0);
  EXPECT_TRUE(Ends(grandchild, 5000)) << "the grandchild still runs";
}

TEST_F(Win32ProcessesTest, WhatAChildThatEndedOnItsOwnStartedKeepsRunning) {
  const std::string record = folder_.File("grandchild");
  UniqueHandle grandchild;
  {
    const auto child = processes_.Start(Quoted(kChild) + " grandchild " + Quoted(record) + " exit 7");
    ASSERT_TRUE(child->WaitForExit(5000));
    EXPECT_EQ(child->ExitCode(), 7);
    grandchild = Grandchild(record);
    ASSERT_TRUE(grandchild.Valid());
  }
  EXPECT_FALSE(Ends(grandchild, 200)) << "ended with the child's object";
  ::TerminateProcess(grandchild.Get(), 0);
}

// An inheritable file handle of this process, on a fresh file `path`.
UniqueHandle InheritableFile(const std::string& path) {
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return UniqueHandle(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string HandleValue(const UniqueHandle& handle) {
  return std::to_string(reinterpret_cast<ULONG_PTR>(handle.Get()));
}

// The installers that the updater starts get none of its files, sockets or
// other inheritable handles, whose values they could otherwise use.
TEST_F(Win32ProcessesTest, AChildInheritsNoHandleOfThisProcessButTheStandardOnes) {
  const std::string shown = folder_.File("shown.txt");
  const std::string kept = folder_.File("kept.txt");
  UniqueHandle shown_file = InheritableFile(shown);
  UniqueHandle kept_file = InheritableFile(kept);
  ASSERT_TRUE(shown_file.Valid() && kept_file.Valid());

  // The child does write through a handle value that it inherited.
  std::wstring line = WideFromUtf8(Quoted(kChild) + " write-handle " + HandleValue(shown_file));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION created{};
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created));
  const UniqueHandle process(created.hProcess);
  const UniqueHandle thread(created.hThread);
  ASSERT_TRUE(Ends(process, 5000));

  EXPECT_EQ(Run("write-handle " + HandleValue(kept_file), 5000), 0);

  shown_file.Reset();
  kept_file.Reset();
  EXPECT_EQ(ReadFileBytes(shown), "inherited\n") << "the same child, given every inheritable handle";
  EXPECT_EQ(ReadFileBytes(kept), "");
}

// Standard output and error (here one file for both) reach a waited child,
// so that what it writes lands where this process's own output goes.
TEST_F(Win32ProcessesTest, AChildWritesToTheStandardOutputAndErrorOfThisProcess) {
  const std::string output = folder_.File("output.txt");
  UniqueHandle file = InheritableFile(output);
  ASSERT_TRUE(file.Valid());
  const HANDLE saved_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE saved_error = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file.Get());
  ::SetStdHandle(STD_ERROR_HANDLE, file.Get());

  const std::int32_t code = Run("print out warn err", 5000);

  ::SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
  ::SetStdHandle(STD_ERROR_HANDLE, saved_error);
  file.Reset();
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ReadFileBytes(output), "out\nerr\n");
}

// The held file runs, whatever the command line's first token names: that
// only names the program to itself. It stays held while it runs.
TEST_F(Win32ProcessesTest, StartPinnedStartsTheHeldFile) {
  const std::string program = folder_.File("setup.exe");
  std::filesystem::copy_file(FsPath(kChild), FsPath(program));
  const std::string record = folder_.File("args.txt");
  Win32Files files;
  const auto pinned = files.Pin(program);

  const auto child =
      processes_.StartPinned(*pinned, "qel-no-such-program.exe args " + Quoted(record) + " sleep 300 exit 7");

  EXPECT_FALSE(::MoveFileExW(WideFromUtf8(program).c_str(), WideFromUtf8(folder_.File("moved.exe")).c_str(), 0));
  ASSERT_TRUE(child->WaitForExit(5000));
  EXPECT_EQ(child->ExitCode(), 7);
  const std::vector<std::string> lines = RecordedArguments(record);
  EXPECT_THAT(lines, ElementsAre("qel-no-such-program.exe", "args", record, "sleep", "300", "exit", "7"));
}

}  // namespace
}  // namespace qel::platform
