// Prints how long a local INI of 1, 10 and 100 MB (or the sizes given as
// arguments, in MB) takes to load, to look up every name in, to have 1000
// values set the way the file loop sets them, and to save. Load, lookups and
// save should grow in proportion to the size, the settings hardly at all.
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

std::string EntryName(std::size_t n) { return "FILE" + std::to_string(n) + "RAN"; }

// FILE0RAN=TRUE, FILE1RAN=TRUE, ... until the file holds `bytes`; returns
// the number of lines.
std::size_t WriteLocalIni(qel::platform::Files& files, const std::string& path, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  std::size_t lines = 0;
  while (text.size() < bytes) text += EntryName(lines++) + "=TRUE\r\n";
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

void LookUpEveryName(const qel::NameValueList& list, std::size_t lines) {
  for (std::size_t n = 0; n < lines; ++n) {
    if (list.Values(EntryName(n)) != "TRUE") throw std::runtime_error("wrong value of " + EntryName(n));
  }
}

// What the file loop does for each entry it downloads or runs: the first
// line of the name goes and a line with the new value is appended.
void SetValuesSpreadOverTheList(qel::NameValueList& list, std::size_t lines) {
  for (std::size_t i = 0; i < kSettings; ++i) {
    const std::string name = EntryName(lines / kSettings * i);
    const int index = list.IndexOfName(name);
    if (index < 0) throw std::runtime_error(name + " not found");
    list.Delete(static_cast<std::size_t>(index));
    list.Add(name + "=FALSE");
  }
}

long PeakMemoryMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

void Measure(qel::platform::Files& files, const std::string& folder, std::size_t megabytes) {
  const std::string path = folder + "/updater_Local.ini";
  const std::size_t lines = WriteLocalIni(files, path, megabytes * kBytesPerMegabyte);
  std::printf("%4zu MB, %8zu lines", megabytes, lines);
  qel::NameValueList list;
  PrintSeconds("load", [&] { list.LoadFromFile(files, path); });
  if (list.Count() != lines) throw std::runtime_error("wrong line count");
  PrintSeconds("look up every name", [&] { LookUpEveryName(list, lines); });
  PrintSeconds("set 1000 values", [&] { SetValuesSpreadOverTheList(list, lines); });
  if (list.Count() != lines || list.Values(EntryName(0)) != "FALSE") throw std::runtime_error("wrong settings");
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
    for (const std::size_t megabytes : Sizes(argc, argv)) Measure(files, folder.path(), megabytes);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "\nbenchmark failed: %s\n", e.what());
    return 1;
  }
}
