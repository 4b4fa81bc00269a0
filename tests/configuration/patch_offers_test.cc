// The patch keys of an entry, as tables of cases.
#include "configuration/patch_offers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utils/name_value_list.h"

namespace qel::configuration {
namespace {

// Adds one line per item in order, the form ReadPatchOffers reads.
NameValueList ListOf(const std::vector<std::string>& lines) {
  NameValueList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

// kFrom and kFromUpper are the same 64 hex digits in two letter cases. kPatch is a different valid
// 64-digit value.
const std::string kFrom = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kFromUpper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
const std::string kPatch = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
// ReadPatchOffers is given the program's own state file name, so a patch may not be named after it
// in any letter case.
const std::vector<std::string> kStateFiles = {"updater_Local.ini"};

// Offer k of entry 1 with every key, then `changes` overriding lines (the
// first line with a name wins).
std::vector<std::string> Offer(int k, std::vector<std::string> changes = {}) {
  // For k = 1 the lines are FILE1PATCH1FROM=kFrom, FILE1PATCH1NAME=app.exe.from1,
  // FILE1PATCH1SHA256=kPatch and FILE1PATCH1SIZE=101. They are appended after `changes`, which is
  // what lets changes override them.
  const std::string p = "FILE1PATCH" + std::to_string(k);
  for (const std::string& line : {p + "FROM=" + kFrom, p + "NAME=app.exe.from" + std::to_string(k),
                                  p + "SHA256=" + kPatch, p + "SIZE=" + std::to_string(100 + k)}) {
    changes.push_back(line);
  }
  return changes;
}

// Takes `a` by value, so each call builds a new vector and the case tables can nest Join calls.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ReadPatchOffersTest, OffersAndTheProblemsOfThoseLeftOut) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::vector<std::string> names;  // the usable offers' names, in order
    std::vector<std::string> problems;
  };
  // Only offers 0 to PATCHCOUNT-1 are read. A bad offer is left out with one problem naming its
  // key while the rest are kept. In "an offer missing of two", offer 0 has no keys at all, and
  // FROM is the first key reported.
  const Case cases[] = {
      {"no PATCHCOUNT: no offers, nothing to say", Offer(0), {}, {}},
      {"empty PATCHCOUNT", Join({"FILE1PATCHCOUNT="}, Offer(0)), {}, {}},
      {"two offers", Join(Join({"FILE1PATCHCOUNT=2"}, Offer(0)), Offer(1)), {"app.exe.from0", "app.exe.from1"}, {}},
      {"keys ignore letter case",
       Join({"file1patchcount=1", "file1patch0name=lower.bin"}, Offer(0)),
       {"lower.bin"},
       {}},
      {"another entry's keys do not count", Join({"FILE0PATCHCOUNT=1"}, Offer(0)), {}, {}},
      {"PATCHCOUNT 0", Join({"FILE1PATCHCOUNT=0"}, Offer(0)), {}, {}},
      {"PATCHCOUNT not a number",
       Join({"FILE1PATCHCOUNT=two"}, Offer(0)),
       {},
       {"FILE1PATCHCOUNT is not a count of patches: two"}},
      {"PATCHCOUNT negative",
       Join({"FILE1PATCHCOUNT=-1"}, Offer(0)),
       {},
       {"FILE1PATCHCOUNT is not a count of patches: -1"}},
      // A count no configuration of this size can hold would only cost time.
      {"PATCHCOUNT above the lines",
       Join({"FILE1PATCHCOUNT=2000000000"}, Offer(0)),
       {},
       {"FILE1PATCHCOUNT is not a count of patches: 2000000000"}},
      {"an offer missing of two",
       Join({"FILE1PATCHCOUNT=2"}, Offer(1)),
       {"app.exe.from1"},
       {"FILE1PATCH0FROM is not 64 hexadecimal digits"}},
      {"FROM in upper case",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0FROM=" + kFromUpper}, Offer(0)),
       {"app.exe.from0"},
       {}},
      {"FROM too short",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0FROM=" + kFrom.substr(1)}, Offer(0)),
       {},
       {"FILE1PATCH0FROM is not 64 hexadecimal digits"}},
      {"patch digest not hex",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0SHA256=" + kPatch.substr(1) + "g"}, Offer(0)),
       {},
       {"FILE1PATCH0SHA256 is not 64 hexadecimal digits"}},
      {"size with a sign",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0SIZE=+5"}, Offer(0)),
       {},
       {"FILE1PATCH0SIZE is not a size in bytes"}},
      {"size empty",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0SIZE="}, Offer(0)),
       {},
       {"FILE1PATCH0SIZE is not a size in bytes"}},
      {"name with a folder",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0NAME=../app.patch"}, Offer(0)),
       {},
       {"FILE1PATCH0NAME is not a file name an entry may give: ../app.patch"}},
      {"name empty",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0NAME= "}, Offer(0)),
       {},
       {"FILE1PATCH0NAME is not a file name an entry may give: "}},
      {"name of the program's own state",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0NAME=UPDATER_LOCAL.INI"}, Offer(0)),
       {},
       {"FILE1PATCH0NAME is not a file name an entry may give: UPDATER_LOCAL.INI"}},
      {"name of the download scratch file",
       Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0NAME=temp"}, Offer(0)),
       {},
       {"FILE1PATCH0NAME is not a file name an entry may give: temp"}},
      {"name with blanks around", Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0NAME= app.p \t"}, Offer(0)), {"app.p"}, {}},
  };
  for (const Case& c : cases) {
    // Entry 1 is read, so FILE0 lines are ignored.
    const PatchOffers read = ReadPatchOffers(ListOf(c.lines), 1, kStateFiles);
    std::vector<std::string> names;
    for (const PatchOffer& offer : read.offers) names.push_back(offer.name);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(read.problems, c.problems) << c.what;
  }
}

TEST(ReadPatchOffersTest, DigestsAreKeptInLowerCaseWithTheSize) {
  // The upper-case FROM and SHA256 lines come before Offer(0)'s lines and win. SIZE stays 100 from
  // Offer(0).
  const PatchOffers read = ReadPatchOffers(
      ListOf(Join({"FILE1PATCHCOUNT=1", "FILE1PATCH0FROM=" + kFromUpper, "FILE1PATCH0SHA256=" + kFromUpper}, Offer(0))),
      1, kStateFiles);
  ASSERT_EQ(read.offers.size(), 1u);
  EXPECT_EQ(read.offers[0].from_sha256, kFrom);
  EXPECT_EQ(read.offers[0].patch.sha256, kFrom);
  EXPECT_EQ(read.offers[0].patch.size, 100u);
}

TEST(PatchWindowLogTest, SmallestWindowAboveTheLargerFile) {
  struct Case {
    std::uint64_t reference, result;
    int window_log;
  };
  // The result is the smallest log2 whose window is strictly above the larger size, kept within 10
  // to 31. So 2^20 gives 21, 2^30 - 1 gives 30, and 2^40 is held at 31.
  const Case cases[] = {
      {0, 0, 10},                         // zstd's smallest window
      {1000, 5000, 13},                   // 8192 > 5000
      {8191, 10, 13},    {8192, 10, 14},  // a window of exactly the file's size is not above it
      {1u << 20, 1, 21}, {(1u << 30) - 1, 0, 30}, {1ull << 40, 0, 31},  // zstd's largest window on 64-bit systems
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PatchWindowLog(c.reference, c.result), c.window_log) << c.reference << ", " << c.result;
  }
}

}  // namespace
}  // namespace qel::configuration
