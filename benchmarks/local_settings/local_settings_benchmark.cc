// Prints how long a local INI of 1, 10 and 100 MB (or the sizes given as
// arguments, in MB) takes to load, to look up every name in, to have 1000
// values set the way the file loop sets them, and to save. Load, lookups and
// save should grow in proportion to the size, the settings hardly at all.
// Beside each, the same for a file of that size whose every line has one
// name (a file padded with copies of one line), where lookups, settings and
// deletions all meet the many lines of that name.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "testing/net/temp_dir.h"
#include "utils/name_value_list.h"

namespace {

constexpr std::size_t kBytesPerMegabyte = 1000 * 1000;
constexpr std::size_t kSettings = 1000;
constexpr std::size_t kDeletions = 1000;

std::string EntryName(std::size_t n) { return "FILE" + std::to_string(n) + "RAN"; }

// The lines `line_of(n)` for n = 0, 1, ... until the file holds `bytes`;
// returns the number of lines.
template <typename LineOf>
std::size_t WriteLocalIni(qel::platform::Files& files, const std::string& path, std::size_t bytes, LineOf line_of) {
  std::string text;
  text.reserve(bytes + 64);
  std::size_t lines = 0;
  while (text.size() < bytes) text += line_of(lines++) + "\r\n";
  files.WriteAtomically(path, text);
  return lines;
}

template <typename Step>
void PrintSeconds(const char* what, Step step) {
  const auto start = std::chrono::steady_clock::now();
  step();
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf(", %s %.3f s", what, elapsed.count());
  std::fflush(stdout);
}

void Check(bool holds, const std::string& what) {
  if (!holds) throw std::runtime_error(what);
}

void LookUpEveryName(const qel::NameValueList& list, std::size_t lines) {
  for (std::size_t n = 0; n < lines; ++n) Check(list.Values(EntryName(n)) == "TRUE", "wrong value of " + EntryName(n));
}

// What the file loop does for each entry it downloads or runs: the first
// line of the name goes and a line with the new value is appended.
void SetValuesSpreadOverTheList(qel::NameValueList& list, std::size_t lines) {
  for (std::size_t i = 0; i < kSettings; ++i) {
    const std::string name = EntryName(lines / kSettings * i);
    const int index = list.IndexOfName(name);
    Check(index >= 0, name + " not found");
    list.Delete(static_cast<std::size_t>(index));
    list.Add(name + "=FALSE");
  }
}

long PeakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void MeasureDistinctNames(qel::platform::Files& files, const std::string& path, std::size_t megabytes) {
  const std::size_t lines = WriteLocalIni(files, path, megabytes * kBytesPerMegabyte,
                                          [](std::size_t n) { return EntryName(n) + "=TRUE"; });
  std::printf("%4zu MB, %8zu lines", megabytes, lines);
  qel::NameValueList list;
  PrintSeconds("load", [&] { list.LoadFromFile(files, path); });
  Check(list.Count() == lines, "wrong line count");
  PrintSeconds("look up every name", [&] { LookUpEveryName(list, lines); });
  PrintSeconds("set 1000 values", [&] { SetValuesSpreadOverTheList(list, lines); });
  Check(list.Count() == lines && list.Values(EntryName(0)) == "FALSE", "wrong settings");
  PrintSeconds("save", [&] { list.SaveToFile(files, path); });
  std::printf(", peak memory so far %ld MiB\n", PeakMemoryMiB());
}

// Every line FILE0RAN=TRUE: the name that the file loop looks up and sets
// for its first entry.
void MeasureOneName(qel::platform::Files& files, const std::string& path, std::size_t megabytes) {
  const std::string name = EntryName(0);
  const std::size_t lines =
      WriteLocalIni(files, path, megabytes * kBytesPerMegabyte, [&](std::size_t) { return name + "=TRUE"; });
  std::printf("%4zu MB, %8zu lines of one name", megabytes, lines);
  qel::NameValueList list;
  PrintSeconds("load", [&] { list.LoadFromFile(files, path); });
  Check(list.Count() == lines, "wrong line count");
  PrintSeconds("look it up once a line", [&] {
    for (std::size_t n = 0; n < lines; ++n) Check(list.Values(name) == "TRUE", "wrong value");
  });
  PrintSeconds("set it 1000 times", [&] {
    for (std::size_t i = 0; i < kSettings; ++i) list.SetValueAsLastLine(name, std::to_string(i));
  });
  Check(list.Count() == lines && list[lines - 1] == name + "=999" && list.Values(name) == "TRUE", "wrong settings");
  PrintSeconds("delete 1000 lines", [&] {
    for (std::size_t i = 0; i < kDeletions; ++i) list.Delete((lines - kDeletions) / kDeletions * i);
  });
  Check(list.Count() == lines - kDeletions && list.IndexOfName(name) == 0, "wrong deletions");
  PrintSeconds("save", [&] { list.SaveToFile(files, path); });
  std::printf(", peak memory so far %ld MiB\n", PeakMemoryMiB());
}

std::vector<std::size_t> Sizes(int argc, char** argv) {
  if (argc < 2) return {1, 10, 100};
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::stoul(argv[i]));
  return sizes;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const qel::net::TempDir folder;
    qel::platform::PosixFiles files;
    const std::string path = folder.path() + "/updater_Local.ini";
    for (const std::size_t megabytes : Sizes(argc, argv)) {
      MeasureDistinctNames(files, path, megabytes);
      MeasureOneName(files, path, megabytes);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\nbenchmark failed: %s\n", e.what());
    return 1;
  }
}
