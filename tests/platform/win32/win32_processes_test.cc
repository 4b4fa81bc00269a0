/*
 * Tests Win32Processes by starting the test child program with step words on its command line.
 * Each test then checks what the child leaves behind: its exit code, a grandchild's id, bytes
 * written through handles, or its standard output. Run goes through RunProcess with the fixture's
 * processes and clock and quotes the child's path. A TempFolder holds each test's files.
 */
#include "platform/win32/win32_processes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/win32/unique_handle.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/win32_clock.h"
#include "tests/platform/win32/test_support.h"
#include "utils/process_runner.h"

namespace qel::platform {
namespace {

class Win32ProcessesTest : public ::testing::Test {
 protected:
  std::int32_t Run(const std::string& arguments, int timeout_ms = 0) {
    return RunProcess(processes_, clock_, Quoted(kChild) + " " + arguments, timeout_ms);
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
  // The child returns each code as a 32-bit value, so it must be read back without narrowing.
  // 4294967295 reads as -1, and 2147483648 reads as the lowest int32.
  const Case cases[] = {{"0", 0}, {"1", 1}, {"300", 300}, {"70000", 70000}, {"-1", -1},
                        {"4294967295", -1}, {"2147483648", -2147483647 - 1}, {"259", 259}};
  for (const Case& c : cases) EXPECT_EQ(Run(std::string("exit ") + c.code, 5000), c.expected) << c.code;
}

TEST_F(Win32ProcessesTest, WhatAChildThatEndedOnItsOwnStartedKeepsRunning) {
  const std::string record = folder_.File("grandchild");
  UniqueHandle grandchild;
  {
    // The child records its grandchild's id in `record` and then exits with 7. The child object
    // lives only inside this block.
    const auto child = processes_.Start(Quoted(kChild) + " grandchild " + Quoted(record) + " exit 7");
    ASSERT_TRUE(child->WaitForExit(5000));
    EXPECT_EQ(child->ExitCode(), 7);
    grandchild = WatchGrandchild(record);
    ASSERT_TRUE(grandchild.Valid());
  }
  // After the child's object is destroyed, the grandchild must still be running 200 ms later. It
  // is then terminated so no process outlives the test.
  EXPECT_FALSE(Ends(grandchild, 200)) << "ended with the child's object";
  ::TerminateProcess(grandchild.Get(), 0);
}

// An inheritable file handle of this process, on a fresh file `path`.
UniqueHandle InheritableFile(const std::string& path) {
  // bInheritHandle is TRUE, so the handle passes to a child only when process creation asks for
  // inheritance.
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  return UniqueHandle(::CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::string HandleValue(const UniqueHandle& handle) {
  // The handle's numeric value; the child's write-handle step uses it as a handle in its own
  // process.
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
  // CreateProcessW with inheritance on is the control case. It shows the child really writes
  // through a value it inherited, so an empty kept.txt below means the handle was withheld, not
  // that the step failed.
  ASSERT_TRUE(::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &created));
  const UniqueHandle process(created.hProcess);
  const UniqueHandle thread(created.hThread);
  ASSERT_TRUE(Ends(process, 5000));

  // Started through Win32Processes, the child gets a value of the same kind. It must still exit
  // with 0, and nothing must reach kept.txt.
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
  // Both standard handles are saved and pointed at one file for the child's run. They are restored
  // before any check, so a failing expectation cannot leave them redirected.
  const HANDLE saved_output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE saved_error = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, file.Get());
  ::SetStdHandle(STD_ERROR_HANDLE, file.Get());

  const std::int32_t code = Run("print out warn err", 5000);

  ::SetStdHandle(STD_OUTPUT_HANDLE, saved_output);
  ::SetStdHandle(STD_ERROR_HANDLE, saved_error);
  file.Reset();
  EXPECT_EQ(code, 0);
  // The file holds exactly the two lines the child wrote, through the handles it was given.
  EXPECT_EQ(ReadFileBytes(output), "out\nerr\n");
}

}  // namespace
}  // namespace qel::platform
