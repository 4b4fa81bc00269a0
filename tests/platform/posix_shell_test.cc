/*
 * Runs PosixShell::Open and OpenPinned on real files in a temporary folder. Programs start
 * detached, with their parameter string split into arguments but never run through a shell, while
 * documents and URLs go to an xdg-open found on PATH. Recorder scripts dump their arguments into a
 * marker file, and the tests poll for it because nothing waits on the started program. The fixture
 * saves PATH when it is built and restores it when it is destroyed, because some tests replace it.
 */
#include "platform/posix/posix_shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/posix/posix_files.h"
#include "testing/net/temp_dir.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

class PosixShellTest : public ::testing::Test {
 protected:
  PosixShellTest() {
    const char* path = std::getenv("PATH");
    // An unset PATH is saved as "", so the destructor then sets PATH to empty rather than
    // unsetting it.
    saved_path_ = path != nullptr ? path : "";
  }
  ~PosixShellTest() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
  }

  std::string At(const std::string& name) { return folder_.File(name); }

  // A script without execute bit that writes its arguments, one per line,
  // to `marker` once it has them all.
  void WriteRecorder(const std::string& name, const std::string& marker) {
    // The script writes marker.part and then moves it into place, so a poller never reads a
    // half-written marker. Since the script has no execute bit, a successful Open must have made
    // it runnable, which the first test checks.
    std::ofstream(At(name)) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << At(marker) << ".part'\n/bin/mv '" << At(marker)
                            << ".part' '" << At(marker) << "'\n";
  }

  // Waits up to five seconds for a detached program to leave its marker.
  std::string WaitForMarker(const std::string& marker) {
    // After 500 polls of 10 ms the missing file reads as "", so a timeout fails the comparison
    // instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(At(marker)); ++i) std::this_thread::sleep_for(std::chrono::milliseconds{10});
    std::ifstream in(At(marker));
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
  }

  // The desktop opener is a recorder on a PATH of our own.
  void InstallOpener() {
    fs::create_directory(At("bin"));
    WriteRecorder("bin/xdg-open", "opened");
    fs::permissions(At("bin/xdg-open"), fs::perms::owner_all);
    ::setenv("PATH", At("bin").c_str(), 1);
  }

  // waitpid gives -1 with ECHILD only when no child exists at all, running or zombie, so any other
  // result means Open left a child of the test process behind.
  static bool HasNoChildren() { return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

  net::TempDir folder_;
  std::string saved_path_;
  PosixFiles files_;
  // Declared after files_, which it holds by reference, so files_ is built first.
  PosixShell shell_{files_};
};

TEST_F(PosixShellTest, StartsAScriptDetachedWithItsParametersUninterpreted) {
  WriteRecorder("setup", "marker");
  // The upper-case name must still find the lower-case file. Blanks and double quotes split the
  // parameters, while ;, ${IFS}, $(...), backticks, >, | and & must all reach the program
  // literally.
  const ShellResult result =
      shell_.Open(At("SETUP"), "\"a b\" c;touch${IFS}" + At("injected") + " 'q' $(id) `id` >x |y &");
  EXPECT_GT(result.code, 32) << result.error_text;
  EXPECT_TRUE(HasNoChildren());
  // "a b" becomes one argument without its quotes, while single quotes stay as written.
  EXPECT_EQ(WaitForMarker("marker"),
            "a b\nc;touch${IFS}" + At("injected") + "\n'q'\n$(id)\n`id`\n>x\n|y\n&\n");
  EXPECT_FALSE(fs::exists(At("injected")));
  EXPECT_FALSE(fs::exists(At("x")));
  EXPECT_NE(fs::status(At("setup")).permissions() & fs::perms::owner_exec, fs::perms::none);
}

TEST_F(PosixShellTest, ProgramNameWithBlanksQuotesAndSemicolonIsNotInterpreted) {
  // Blanks, quotes and a semicolon in the program's own name must not be split or run; the second
  // check also looks in the working folder.
  const std::string name = "my \"setup\"; touch pwned";
  WriteRecorder(name, "marker");
  const ShellResult result = shell_.Open(At(name), " /s");
  EXPECT_GT(result.code, 32) << result.error_text;
  EXPECT_EQ(WaitForMarker("marker"), "/s\n");
  EXPECT_FALSE(fs::exists(At("pwned")));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(PosixShellTest, MissingFileFailsWithFileNotFound) {
  const ShellResult result = shell_.Open(At("VantrellExpressScriptUpdater.exe"), "");
  // A missing file gives code 2, and the error text names both the file and the system's message.
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.error_text.find("VantrellExpressScriptUpdater.exe"), std::string::npos) << result.error_text;
  EXPECT_NE(result.error_text.find("No such file"), std::string::npos) << result.error_text;
}

TEST_F(PosixShellTest, ProgramThatCannotStartFails) {
  // The exec fails only after the fork, so Open must report the failure with a code of 32 or less
  // and still reap the child.
  std::ofstream(At("broken")) << "#!/nonexistent/interpreter\n";
  const ShellResult result = shell_.Open(At("broken"), "");
  EXPECT_LE(result.code, 32);
  EXPECT_FALSE(result.error_text.empty());
  EXPECT_TRUE(HasNoChildren());
}

TEST_F(PosixShellTest, DocumentsAndUrlsGoToTheDesktopOpener) {
  InstallOpener();
  std::ofstream(At("readme.txt")) << "text";
  // Documents take no parameters, and the opener receives the path with the file's own case.
  const ShellResult document = shell_.Open(At("README.TXT"), "ignored");
  EXPECT_GT(document.code, 32) << document.error_text;
  EXPECT_EQ(WaitForMarker("opened"), At("readme.txt") + "\n");

  fs::remove(At("opened"));
  // The query, with its & and $(id), must reach the opener as one literal argument.
  const ShellResult url = shell_.Open("https://127.0.0.1/help?a=1&b=$(id)", "");
  EXPECT_GT(url.code, 32) << url.error_text;
  EXPECT_EQ(WaitForMarker("opened"), "https://127.0.0.1/help?a=1&b=$(id)\n");
  EXPECT_TRUE(HasNoChildren());
}

// What was pinned starts, even when another program has taken its name
// since; the name only travels as the program's first argument.
TEST_F(PosixShellTest, OpenPinnedStartsThePinnedProgramWhateverComesToItsName) {
  struct Case {
    const char* kind;
    std::function<void()> write_program;
    std::string recorded;  // the ELF child records its argv[0] too, the script only its arguments
  };
  const std::string arguments = "args\n" + At("marker") + "\nnote\ntwo words\n";
  const Case cases[] = {
      {"ELF program", [&] { fs::copy_file(QEL_TEST_CHILD_PATH, At("setup")); }, At("setup") + "\n" + arguments},
      {"script", [&] { WriteRecorder("setup", "marker"); }, arguments},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove(At("setup"));
    fs::remove(At("marker"));
    c.write_program();
    // The execute bit is removed before pinning, so OpenPinned must start the pinned file without
    // relying on its mode.
    fs::permissions(At("setup"), fs::perms::owner_read | fs::perms::owner_write);
    const auto pinned = files_.Pin(At("SETUP"));
    WriteRecorder("planted", "planted-ran");
    // After pinning, a different script takes the name. It must not run, and the ELF case must
    // still see the pinned program's own path as argv[0].
    fs::rename(At("planted"), At("setup"));

    const ShellResult result = shell_.OpenPinned(*pinned, "args " + At("marker") + " note \"two words\"");

    EXPECT_GT(result.code, 32) << result.error_text;
    EXPECT_TRUE(HasNoChildren());
    EXPECT_EQ(WaitForMarker("marker"), c.recorded);
    EXPECT_FALSE(fs::exists(At("planted-ran")));
  }
}

TEST_F(PosixShellTest, APinnedDocumentGoesToTheDesktopOpenerByItsPath) {
  InstallOpener();
  std::ofstream(At("readme.txt")) << "text";
  const auto pinned = files_.Pin(At("README.TXT"));
  const ShellResult result = shell_.OpenPinned(*pinned, "ignored");
  EXPECT_GT(result.code, 32) << result.error_text;
  EXPECT_EQ(WaitForMarker("opened"), At("readme.txt") + "\n");
  EXPECT_TRUE(HasNoChildren());
}

TEST_F(PosixShellTest, NoDesktopOpenerFailsClearly) {
  fs::create_directory(At("empty"));
  ::setenv("PATH", At("empty").c_str(), 1);
  const ShellResult result = shell_.Open("https://127.0.0.1/help", "");
  // Without xdg-open on PATH, the expected code is 31 and the text names the missing opener.
  EXPECT_EQ(result.code, 31);
  EXPECT_NE(result.error_text.find("xdg-open"), std::string::npos) << result.error_text;
}

}  // namespace
}  // namespace qel::platform
