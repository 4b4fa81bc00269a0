// Figures of the whole program against the curl command-line tool on the
// same local nginx (not a test). Measurements of two sides alternate in
// order, round by round; each figure is a median with its min and max.
// 1. one listed file of 512 MiB: time, throughput, peak memory;
// 2. N listed 4 KiB files, all newer (100, 1,000, 3,000), against one curl
//    process given the same URLs (-K): time, ratio, connections used;
// 3. a visual run (under Xvfb) against a non-visual one, for both
//    workloads;
// 4. the time from start to the first request, against curl's.
//   program_benchmark [--size-mib N] [--rounds N] [--files N,N,...] [--visual-files N]
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "benchmarks/program/program_bench.h"
#include "benchmarks/program/spread.h"
#include "testing/displays/virtual_display.h"

namespace {

using qel::bench::Format;
using qel::bench::ProgramBench;
using qel::bench::Sample;
using qel::bench::Spread;
using qel::bench::SpreadOf;
using qel::bench::Workload;

// Size of each file in the many-files and visual workloads; the printed headings say 4 KiB, so
// they must change with it.
constexpr std::size_t kSmallFileBytes = 4096;

// Defaults for absent flags; a size_mib of 0 skips the big-file figure and a visual_files of 0
// skips the visual many-files comparison (see Run).
struct Options {
  int size_mib = 512;
  int rounds = 5;
  std::vector<int> file_counts = {100, 1000, 3000};
  int visual_files = 1000;
};

// Splits a comma list such as "100,1000" into {100, 1000}; std::stoi throws on an item that is not
// a number, and main reports that as a failure.
std::vector<int> Counts(const std::string& list) {
  std::vector<int> counts;
  std::stringstream in(list);
  for (std::string item; std::getline(in, item, ',');) counts.push_back(std::stoi(item));
  return counts;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  // Flags are read in name and value pairs: an unknown name is passed over together with its
  // value, and a last name without a value is ignored because i + 1 must stay below argc.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--size-mib") options.size_mib = std::stoi(value);
    // Clamped to one so that each side gets at least one sample.
    if (name == "--rounds") options.rounds = std::max(1, std::stoi(value));
    if (name == "--files") options.file_counts = Counts(value);
    if (name == "--visual-files") options.visual_files = std::stoi(value);
  }
  return options;
}

// The samples of the sides of a comparison, measured in alternating order
// round by round, so that neither side always follows the other's writes;
// each run starts without the dirty pages of the one before (sync).
std::vector<std::vector<Sample>> Alternate(int rounds, const std::vector<std::function<Sample()>>& sides) {
  std::vector<std::vector<Sample>> samples(sides.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t k = 0; k < sides.size(); ++k) {
      // Even rounds run the sides in listed order and odd rounds in reverse; with three sides,
      // round 0 runs 0,1,2 and round 1 runs 2,1,0. Samples are still stored by side index, so
      // samples[k] always holds the runs of sides[k].
      const std::size_t side = round % 2 == 0 ? k : sides.size() - 1 - k;
      sync();
      samples[side].push_back(sides[side]());
    }
  }
  return samples;
}

// Collects one field of every sample through a pointer to member such as &Sample::connections,
// turning size_t counts into doubles before taking the spread.
template <typename Figure>
Spread Of(const std::vector<Sample>& samples, Figure Sample::*figure) {
  std::vector<double> values;
  for (const auto& sample : samples) values.push_back(static_cast<double>(sample.*figure));
  return SpreadOf(values);
}

// Peak memory is reported as the largest over all rounds, not as a median.
double PeakMib(const std::vector<Sample>& samples) {
  double peak = 0;
  for (const auto& sample : samples) peak = std::max(peak, sample.peak_mib);
  return peak;
}

void PrintBigFile(ProgramBench& bench, const Options& options, const std::string& display) {
  const Workload workload = bench.OfferBigFile(options.size_mib);
  // The sides capture bench and workload by reference; Alternate runs them all before this
  // function returns, so the references stay valid.
  std::vector<std::function<Sample()>> sides = {[&] { return bench.Curl(workload); },
                                                [&] { return bench.Program(workload); }};
  std::vector<std::string> names = {"curl -o", "program, non-visual"};
  if (!display.empty()) {
    sides.push_back([&] { return bench.Program(workload, display); });
    names.push_back("program, visual (Xvfb)");
  }
  // The Windows side is appended last, so samples.back() holds its runs; the visual side, when
  // there is one, sits at index 2 after curl and the non-visual program.
  if (ProgramBench::HasWindowsProgram()) {
    sides.push_back([&] { return bench.WindowsProgram(workload); });
    names.push_back("Windows program (Wine)");
  }
  const auto samples = Alternate(options.rounds, sides);
  const double mib = options.size_mib;
  std::printf("\nOne listed file of %d MiB, %d rounds: median (min-max)\n", options.size_mib, options.rounds);
  for (std::size_t side = 0; side < samples.size(); ++side) {
    const Spread download = Of(samples[side], &Sample::download);
    // Throughput divides the offered size by the median download time: 512 MiB in 0.5 s prints
    // 1024 MiB/s.
    std::printf("  %-24s download %-26s %5.0f MiB/s   whole run %-26s peak %6.1f MiB\n", names[side].c_str(),
                Format(download, 1, "s", 3).c_str(), mib / download.median,
                Format(Of(samples[side], &Sample::whole), 1, "s", 3).c_str(), PeakMib(samples[side]));
  }
  // By the order of sides above, index 0 is curl and index 1 is the non-visual program; the ratios
  // below use the non-visual median as their base.
  const double curl = Of(samples[0], &Sample::download).median;
  const double quiet = Of(samples[1], &Sample::download).median;
  std::printf("  program / curl download time: %.2f\n", quiet / curl);
  if (!display.empty()) {
    std::printf("  visual / non-visual download time: %.3f (target: within 1.05)\n",
                Of(samples[2], &Sample::download).median / quiet);
  }
  if (ProgramBench::HasWindowsProgram()) {
    std::printf("  Windows (Wine) / Linux download time: %.2f (a figure, not a target; its peak includes Wine)\n",
                Of(samples.back(), &Sample::download).median / quiet);
  }
}

void PrintSmallFiles(ProgramBench& bench, const Options& options) {
  std::printf("\nListed 4 KiB files, all newer, %d rounds: whole run, median (min-max)\n", options.rounds);
  std::printf("  %6s  %-28s %-28s %6s %9s %12s %12s\n", "files", "program", "curl -K (same URLs)", "ratio",
              "per file", "connections", "(curl's)");
  // Each count gets its own offered workload; curl is side 0 and the program side 1, while the row
  // prints the program first.
  for (int count : options.file_counts) {
    const Workload workload = bench.OfferSmallFiles(count, kSmallFileBytes);
    const auto samples =
        Alternate(options.rounds, {[&] { return bench.Curl(workload); }, [&] { return bench.Program(workload); }});
    const Spread curl = Of(samples[0], &Sample::whole);
    const Spread program = Of(samples[1], &Sample::whole);
    // The per-file figure is the program's median whole run over the file count in milliseconds,
    // so 1.2 s for 1000 files prints 1.200 ms; the connection columns are medians of each side's
    // counts.
    std::printf("  %6d  %-28s %-28s %6.2f %6.3f ms %12.0f %12.0f\n", count, Format(program, 1, "s", 3).c_str(),
                Format(curl, 1, "s", 3).c_str(), program.median / curl.median, program.median / count * 1000,
                Of(samples[1], &Sample::connections).median, Of(samples[0], &Sample::connections).median);
  }
  std::printf("  (target: each within 2x curl, and the time per file flat from the fewest files to the most)\n");
}

void PrintVisualFiles(ProgramBench& bench, const Options& options, const std::string& display) {
  const Workload workload = bench.OfferSmallFiles(options.visual_files, kSmallFileBytes);
  // Both sides are the program on the same workload, non-visual first, so the ratio shows only
  // what showing a window on the virtual display costs.
  const auto samples = Alternate(options.rounds, {[&] { return bench.Program(workload); },
                                                  [&] { return bench.Program(workload, display); }});
  const Spread quiet = Of(samples[0], &Sample::download);
  const Spread visual = Of(samples[1], &Sample::download);
  std::printf("\n%d listed 4 KiB files, %d rounds: first download to the last file in place, median (min-max)\n",
              options.visual_files, options.rounds);
  std::printf("  %-24s %s\n", "program, non-visual", Format(quiet, 1, "s", 3).c_str());
  std::printf("  %-24s %s\n", "program, visual (Xvfb)", Format(visual, 1, "s", 3).c_str());
  std::printf("  visual / non-visual: %.3f (target: within 1.05)\n", visual.median / quiet.median);
}

void PrintFirstRequest(ProgramBench& bench, const Options& options) {
  std::vector<double> program;
  std::vector<double> curl;
  // Takes rounds * 2 program samples; curl runs before the program on even rounds and after it on
  // odd ones, so 5 rounds give 10 samples of each.
  for (int round = 0; round < options.rounds * 2; ++round) {
    if (round % 2 == 0) curl.push_back(bench.CurlStartToFirstRequest());
    program.push_back(bench.ProgramStartToFirstRequest());
    if (round % 2 == 1) curl.push_back(bench.CurlStartToFirstRequest());
  }
  const Spread ours = SpreadOf(program);
  const Spread theirs = SpreadOf(curl);
  std::printf("\nStart to first request, %zu rounds: median (min-max)\n", program.size());
  std::printf("  %-24s %s\n", "program, non-visual", Format(ours, 1000, "ms", 1).c_str());
  std::printf("  %-24s %s\n", "curl", Format(theirs, 1000, "ms", 1).c_str());
  std::printf("  program / curl: %.2f (aim: within 2)\n", ours.median / theirs.median);
}

int Run(const Options& options) {
  ProgramBench bench;
  // The virtual display keeps its files in its own temporary folder for the whole run; an empty
  // display name means Xvfb is unavailable, and every visual side is then left out.
  qel::net::TempDir temp;
  qel::displays::VirtualDisplay xvfb(temp.path());
  const std::string display = xvfb.display();
  if (display.empty()) std::printf("Visual runs: skipped (Xvfb is not installed)\n");
  PrintFirstRequest(bench, options);
  PrintSmallFiles(bench, options);
  if (!display.empty() && options.visual_files > 0) PrintVisualFiles(bench, options, display);
  if (options.size_mib > 0) PrintBigFile(bench, options, display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Any std::exception from option parsing or from a failed run ends the benchmark with status 1
  // and its message on stderr.
  try {
    return Run(ParseOptions(argc, argv));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "program_benchmark: %s\n", error.what());
    return 1;
  }
}
