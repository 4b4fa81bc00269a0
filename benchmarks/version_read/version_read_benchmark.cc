// Prints how long reading a PE image's version takes for a small and a very
// large file whose version resource lies near the start. Reading only the
// headers and the resource keeps both figures close whatever the size.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/posix/posix_files.h"
#include "platform/posix/posix_version_resources.h"
#include "testing/fixtures/pe_writer.h"
#include "testing/net/temp_dir.h"

namespace {

constexpr int kRepetitions = 2000;

// A PE image padded with a hole to `size` bytes.
void WriteSparseImage(const std::string& path, std::uint64_t size) {
  qel::testing::PeVersionOptions options;
  options.file_version = {4, 1, 0, 7};
  options.strings = {{"SpecialBuild", "Updater"}};
  qel::testing::WriteFileBytes(path, qel::testing::BuildPeImage(options).bytes);
  if (::truncate(path.c_str(), static_cast<off_t>(size)) != 0) {
    throw std::runtime_error("cannot extend " + path);
  }
}

double MedianMicroseconds(qel::platform::VersionResources& versions, const std::string& path) {
  std::vector<double> times;
  times.reserve(kRepetitions);
  for (int i = 0; i < kRepetitions; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const auto fixed = versions.ReadFixedVersion(path);
    const auto end = std::chrono::steady_clock::now();
    if (!fixed || fixed->file_version_ms != 0x00040001) throw std::runtime_error("wrong version");
    times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
  }
  std::nth_element(times.begin(), times.begin() + kRepetitions / 2, times.end());
  return times[kRepetitions / 2];
}

}  // namespace

int main() {
  try {
    const qel::net::TempDir folder;
    qel::platform::PosixFiles files;
    qel::platform::PosixVersionResources versions(files);
    const struct {
      const char* label;
      std::uint64_t size;
    } cases[] = {{"1 MiB", std::uint64_t{1} << 20}, {"1 GiB", std::uint64_t{1} << 30}};
    std::vector<double> medians;
    for (const auto& c : cases) {
      const std::string path = folder.File("image-" + std::to_string(c.size) + ".exe");
      WriteSparseImage(path, c.size);
      medians.push_back(MedianMicroseconds(versions, path));
      std::printf("%-6s version read: median %8.2f us over %d reads\n", c.label, medians.back(),
                  kRepetitions);
    }
    std::printf("ratio 1 GiB / 1 MiB: %.2f\n", medians[1] / medians[0]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
