/*
 * Tests FolderIndex, which finds a name in a folder regardless of case after listing the folder
 * once, then follows changes through change events instead of rereading. Listings() counts the
 * real reads, so each test checks both the answer and when rereads happen. A reread happens when
 * the folder's time changed without an event, when events were lost, or when the path now names
 * another folder. Without a watcher, each lookup reads. Fork tests cover descriptor exhaustion and
 * a child sharing the parent's event queue.
 */
#include "platform/posix/folder_index.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "testing/net/temp_dir.h"

namespace qel::platform {
namespace {

namespace fs = std::filesystem;

class FolderIndexTest : public ::testing::Test {
 protected:
  // File("") ends in a separator, as the concatenation in the descriptor test relies on.
  std::string At(const std::string& name) const { return folder_.File(name); }
  void Touch(const std::string& name) const { std::ofstream(At(name)) << "x"; }
  std::string Find(const std::string& name) { return index_.FindIgnoringCase(folder_.File(""), name); }

  net::TempDir folder_;
  FolderIndex index_;
};

TEST_F(FolderIndexTest, FindsEntriesOfEveryKindInAnyCaseAndTheFirstOfCaseTwins) {
  Touch("Install.ini");
  Touch("INSTALL.INI");
  Touch("setup.EXE");
  fs::create_directory(At("Admin"));
  fs::create_symlink(At("nowhere"), At("Dangling"));
  Touch("Größe.txt");
  struct Case {
    const char* name;
    const char* found;
  };
  // An exact name wins in ResolvePath, before the index is asked.
  const Case cases[] = {
      {"install.ini", "INSTALL.INI"}, {"Install.ini", "INSTALL.INI"}, {"Setup.exe", "setup.EXE"},
      {"ADMIN", "Admin"},             {"dangling", "Dangling"},       {"GRößE.TXT", "Größe.txt"},
      {"GRÖßE.TXT", ""},              {"missing", ""},                {"install.in", ""},
  };
  // Both Install.ini and INSTALL.INI exist, and every case-insensitive ask gets INSTALL.INI.
  // "GRößE.TXT" is found but "GRÖßE.TXT" is not, so Ö and ö are not matched as one letter.
  // "install.in" shows that prefixes do not match.
  for (const Case& c : cases) EXPECT_EQ(Find(c.name), c.found) << c.name;
  // All nine lookups were served by a single listing.
  EXPECT_EQ(index_.Listings(), 1u);
}

TEST_F(FolderIndexTest, FollowsChangesByAnyoneWithoutReadingTheFolderAgain) {
  fs::create_directory(At("elsewhere"));
  EXPECT_EQ(Find("alpha.dll"), "");
  struct Step {
    const char* change;
    std::function<void()> make;
    const char* name;
    const char* found;
  };
  // Each step changes the folder, then looks a name up. "renamed to" and "kept under the replaced
  // name" change nothing and check the other side of the previous rename.
  const Step steps[] = {
      {"created", [&] { Touch("Alpha.dll"); }, "ALPHA.DLL", "Alpha.dll"},
      {"case twin created", [&] { Touch("ALPHA.DLL"); }, "alpha.dll", "ALPHA.DLL"},
      {"case twin deleted", [&] { fs::remove(At("ALPHA.DLL")); }, "alpha.dll", "Alpha.dll"},
      {"renamed away", [&] { fs::rename(At("Alpha.dll"), At("Beta.dll")); }, "alpha.dll", ""},
      {"renamed to", [] {}, "BETA.DLL", "Beta.dll"},
      {"renamed over another", [&] { Touch("Gamma"); fs::rename(At("Beta.dll"), At("Gamma")); }, "beta.dll", ""},
      {"kept under the replaced name", [] {}, "GAMMA", "Gamma"},
      {"moved in", [&] { Touch("elsewhere/Delta"); fs::rename(At("elsewhere/Delta"), At("Delta")); }, "DELTA", "Delta"},
      {"moved out", [&] { fs::rename(At("Delta"), At("elsewhere/Delta")); }, "delta", ""},
      {"folder made", [&] { fs::create_directory(At("Sub")); }, "SUB", "Sub"},
      {"folder removed", [&] { fs::remove(At("Sub")); }, "sub", ""},
      {"link made", [&] { fs::create_symlink(At("Gamma"), At("Link")); }, "LINK", "Link"},
      {"deleted", [&] { fs::remove(At("Gamma")); }, "gamma", ""},
  };
  for (const Step& step : steps) {
    step.make();
    EXPECT_EQ(Find(step.name), step.found) << step.change;
  }
  // Still one listing: every change was learnt from events.
  EXPECT_EQ(index_.Listings(), 1u);
}

TEST_F(FolderIndexTest, AFolderOfManyEntriesIsReadOnce) {
  constexpr int kEntries = 3000;
  // 3000 hits and 3000 misses on one listing show that a miss does not trigger a reread.
  for (int i = 0; i < kEntries; ++i) Touch("Entry" + std::to_string(i) + ".dat");
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_EQ(Find("ENTRY" + std::to_string(i) + ".DAT"), "Entry" + std::to_string(i) + ".dat");
    ASSERT_EQ(Find("new" + std::to_string(i) + ".dat"), "");
  }
  EXPECT_EQ(index_.Listings(), 1u);
}

TEST_F(FolderIndexTest, AFolderThatChangedWithoutAnEventIsReadAgain) {
  Touch("Alpha");
  EXPECT_EQ(Find("alpha"), "Alpha");
  // A new time without an event, as another machine's change on a network
  // file system shows.
  const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  // Only the modification time changes, since UTIME_OMIT leaves the access time alone; the next
  // lookup sees a time it has not recorded and reads again.
  ASSERT_EQ(::utimensat(AT_FDCWD, folder_.File("").c_str(), times, 0), 0);
  EXPECT_EQ(Find("ALPHA"), "Alpha");
  EXPECT_EQ(index_.Listings(), 2u);
  EXPECT_EQ(Find("ALPHA"), "Alpha");
  EXPECT_EQ(index_.Listings(), 2u) << "the new time is now the known one";
}

TEST_F(FolderIndexTest, LostEventsMakeTheFolderBeReadAgain) {
  // The kernel's queue limit is read so that the test makes limit+1 files, each at least one
  // event, more than the queue holds.
  std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
  int limit = 0;
  ASSERT_TRUE(limit_file >> limit);
  EXPECT_EQ(Find("x"), "");
  // More changes than the event queue holds, between two lookups.
  for (int i = 0; i <= limit; ++i) Touch("F" + std::to_string(i));
  EXPECT_EQ(Find("f" + std::to_string(limit)), "F" + std::to_string(limit));
  // The lost events make the index read the folder a second time.
  EXPECT_EQ(index_.Listings(), 2u);
}

TEST_F(FolderIndexTest, AFolderIsKnownByWhatItIsNotByItsPath) {
  fs::create_directory(At("Program"));
  Touch("Program/Old.exe");
  EXPECT_EQ(index_.FindIgnoringCase(At("Program"), "old.EXE"), "Old.exe");
  // After the rename, the path names a new folder, so Old.exe must not be served from the first
  // listing. Previous still answers from that listing, so there are two reads in all.
  fs::rename(At("Program"), At("Previous"));
  fs::create_directory(At("Program"));
  Touch("Program/New.exe");
  EXPECT_EQ(index_.FindIgnoringCase(At("Program"), "old.exe"), "");
  EXPECT_EQ(index_.FindIgnoringCase(At("Program"), "new.exe"), "New.exe");
  EXPECT_EQ(index_.FindIgnoringCase(At("Previous"), "OLD.exe"), "Old.exe");
  EXPECT_EQ(index_.Listings(), 2u) << "the moved folder is still the one read first";

  // With the folder gone, and then with a plain file at its path, lookups find nothing.
  fs::remove_all(At("Program"));
  EXPECT_EQ(index_.FindIgnoringCase(At("Program"), "new.exe"), "");
  Touch("Program");
  EXPECT_EQ(index_.FindIgnoringCase(At("Program"), "new.exe"), "") << "a file is no folder";
}

// As when the user's processes hold all the watchers the system allows.
TEST_F(FolderIndexTest, WithoutChangeEventsEachLookupReadsTheFolder) {
  // The child touches no object with virtual functions once descriptors run
  // short: the sanitizers' checks of those need descriptors of their own.
  const std::string folder = folder_.File("");
  // Raw open and close are used, not std::ofstream, which is an object with virtual functions.
  const auto create = [&](const std::string& name) {
    ::close(::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  };
  FolderIndex index;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for one more descriptor: the folder opens, the watcher does not.
    const int lowest_free = ::dup(0);
    ::close(lowest_free);
    // If dup(0) gave 5, the limit is 6, leaving descriptor 5 as the only one free.
    const struct rlimit limit {static_cast<rlim_t>(lowest_free) + 1, static_cast<rlim_t>(lowest_free) + 1};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    create("Alpha");
    // Three lookups give three listings, since without a watcher each lookup reads the folder
    // afresh.
    const bool first = index.FindIgnoringCase(folder, "ALPHA") == "Alpha";
    create("Beta");
    const bool second =
        index.FindIgnoringCase(folder, "beta") == "Beta" && index.FindIgnoringCase(folder, "alpha") == "Alpha";
    ::_exit(first && second && index.Listings() == 3 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A forked child shares the parent's event queue: events it read would be
// lost to the parent.
TEST_F(FolderIndexTest, AForkedChildLeavesTheParentsEventsAlone) {
  // The parent lists the folder before the fork, so the child inherits the index's state and its
  // event queue.
  EXPECT_EQ(Find("x"), "");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child creates and finds its own file, then ends with _exit, which skips destructors and
    // the test framework's teardown.
    Touch("FromChild");
    ::_exit(Find("fromchild") == "FromChild" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's own lookup";
  Touch("FromParent");
  EXPECT_EQ(Find("FROMPARENT"), "FromParent");
  // The parent finding both files shows the child's lookup did not take away the events the parent
  // needed.
  EXPECT_EQ(Find("FROMCHILD"), "FromChild");
}

}  // namespace
}  // namespace qel::platform
