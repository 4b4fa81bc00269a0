// Binary patches against whole files: for each pair of real builds given
// (an earlier and a newer one of the same file), the program updates an
// installation that holds the earlier build through a server limited to
// 1 MiB/s, once with the patch that vtx-sign makes on offer and once with
// the whole file only, round by round. It prints the bytes fetched (the
// configuration included), the time from start to exit and the program's
// peak memory, each a median with its min and max, and the patch's share
// of the whole file's against the targets (10% of the bytes, 15% of the
// time). With a Windows build beside it, the Windows program runs too,
// under Wine.
//   patch_benchmark [--rounds N] EARLIER NEWER [EARLIER NEWER ...]
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchmarks/patch/limited_nginx.h"
#include "benchmarks/program/peak_memory.h"
#include "platform/posix/posix_clock.h"
#include "testing/demo/demo_installation.h"
#ifdef QEL_WINDOWS_PROGRAM_PATH
#include "testing/demo/windows_build.h"
#endif
#include "testing/files/whole_file.h"
#include "testing/net/temp_dir.h"
#include "testing/processes/child_process.h"
#include "testing/support_server/support_server.h"

namespace qel::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kBytesPerSecond = 1 << 20;

struct Run {
  double bytes = 0;
  double seconds = 0;
  double peak_mib = 0;
};

// Median, min and max of one figure.
struct Spread {
  double median = 0, min = 0, max = 0;
};
Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return {values[values.size() / 2], values.front(), values.back()};
}

void VtxSign(const std::vector<std::string>& arguments, const std::string& output_file) {
  std::vector<std::string> argv{QEL_VTX_SIGN_PATH};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  processes::ChildProcess tool(argv, processes::CleanEnvironment(), output_file);
  if (tool.Wait(600000).exit_status != 0) {
    throw std::runtime_error("vtx-sign failed: " + files::ReadWholeFile(output_file));
  }
}

// The program of one system, how it is started, and its companions.
struct Program {
  std::string name;
  std::string file;
  demo::CompanionPrograms companions;
  std::vector<std::string> launcher;
};

class PatchBench {
 public:
  PatchBench() : nginx_(kBytesPerSecond), support_(Secrets(deployment_), clock_) {
    support_.Start();
    demo::UseLocalServers(deployment_, nginx_.port(), support_.BaseUrl());
  }

  // Offers `newer` as `name`, with its digest and a patch from `earlier`;
  // the patch's size.
  std::uintmax_t Publish(const std::string& name, const std::string& earlier, const std::string& newer) {
    demo::Offer offer;
    offer.files.push_back({name, newer, "99.0.0.0", {{"EXECUTE", "NEVER"}}});
    demo::PublishAtDefaultLocation(offer, nginx_.root());
    const std::string folder = nginx_.root() + demo::kLowerCaseServerFolder;
    fs::remove_all(temp_.File("earlier"));
    fs::create_directories(temp_.File("earlier"));
    fs::copy_file(earlier, temp_.File("earlier/") + name);
    const std::string ini = folder + demo::kProgramName + ".ini";
    VtxSign({"hash", ini, folder}, temp_.File("vtx-sign.txt"));
    const auto started = std::chrono::steady_clock::now();
    VtxSign({"patch", ini, folder, temp_.File("earlier")}, temp_.File("vtx-sign.txt"));
    patch_seconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    with_patch_ = files::ReadWholeFile(ini);
    without_patch_.clear();
    std::uintmax_t patch_size = 0;
    for (std::size_t at = 0; at < with_patch_.size();) {
      const std::size_t end = with_patch_.find('\n', at) + 1;
      const std::string line = with_patch_.substr(at, end - at);
      if (line.find("PATCH") == std::string::npos) without_patch_ += line;
      if (line.starts_with("FILE0PATCH0SIZE=")) patch_size = std::stoull(line.substr(16));
      at = end;
    }
    if (patch_size == 0)
      throw std::runtime_error("vtx-sign made no patch: " + files::ReadWholeFile(temp_.File("vtx-sign.txt")));
    return patch_size;
  }
  double patch_seconds() const { return patch_seconds_; }

  // One update of an installation holding `earlier` as `name`.
  Run Update(const Program& program, const std::string& name, const std::string& earlier, const std::string& newer,
             bool patch_offered) {
    files::WriteTextFile(nginx_.root() + demo::kLowerCaseServerFolder + demo::kProgramName + ".ini",
                         patch_offered ? with_patch_ : without_patch_);
    const std::string root = temp_.File("installation");
    fs::remove_all(root);
    demo::DemoInstallation installation(root, deployment_, 42, program.file, program.companions);
    installation.WriteLocalIni({"CONSOLE="});
    fs::copy_file(earlier, installation.Updates(name));
    const std::uint64_t bytes_before = nginx_.BytesSent();
    std::vector<std::string> argv = program.launcher;
    argv.push_back(installation.Program());
    const std::string output = temp_.File("program-output.txt");
    processes::ChildProcess child(argv, processes::CleanEnvironment(), output);
    PeakMemory peak(child.pid());
    const processes::ChildResult result = child.Wait(1800000);
    const double peak_mib = peak.Stop();
    if (result.exit_status != 0 || files::ReadWholeFile(installation.Updates(name)) != files::ReadWholeFile(newer)) {
      throw std::runtime_error(program.name + " did not update " + name + " (exit status " +
                               std::to_string(result.exit_status) + "): " + files::ReadWholeFile(output));
    }
    fs::remove_all(root);
    return {static_cast<double>(nginx_.BytesSent() - bytes_before), result.seconds, peak_mib};
  }

 private:
  static testing::SupportServerSecrets Secrets(demo::DeploymentValues& deployment) {
    demo::MakeSecrets(deployment);
    return demo::SupportSecretsFor(deployment);
  }

  net::TempDir temp_;
  LimitedNginx nginx_;
  platform::PosixClock clock_;
  demo::DeploymentValues deployment_;
  testing::SupportServer support_;
  std::string with_patch_, without_patch_;
  double patch_seconds_ = 0;
};

void PrintRow(const char* what, const std::vector<Run>& full, const std::vector<Run>& patched, double Run::*field,
              const char* unit, double scale, double target) {
  std::vector<double> a, b;
  for (const Run& r : full) a.push_back(r.*field / scale);
  for (const Run& r : patched) b.push_back(r.*field / scale);
  const Spread f = SpreadOf(a), p = SpreadOf(b);
  std::printf("| %-12s | %10.2f %s (%.2f-%.2f) | %10.2f %s (%.2f-%.2f) | %6.1f%% |", what, f.median, unit, f.min, f.max,
              p.median, unit, p.min, p.max, 100.0 * p.median / f.median);
  if (target > 0) {
    std::printf(" target <= %.0f%%: %s |\n", target, 100.0 * p.median / f.median <= target ? "met" : "NOT met");
  } else {
    std::printf(" |\n");
  }
}

std::vector<Program> Programs() {
  std::vector<Program> programs{{"Linux program", demo::kBuiltProgram, demo::BuiltCompanions(), {}}};
#ifdef QEL_WINDOWS_PROGRAM_PATH
  programs.push_back({"Windows program (Wine)", demo::kWindowsProgram, demo::WindowsCompanions(), {demo::kWineRun}});
#endif
  return programs;
}

int Main(int argc, char** argv) {
  int rounds = 3;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--rounds" && i + 1 < argc) {
      rounds = std::max(1, std::stoi(argv[++i]));
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty() || files.size() % 2 != 0) {
    std::cerr << "usage: patch_benchmark [--rounds N] EARLIER NEWER [EARLIER NEWER ...]\n";
    return 2;
  }
  PatchBench bench;
  std::printf("Server limited to %lld bytes/s per connection; %d rounds; median (min-max).\n\n",
              static_cast<long long>(kBytesPerSecond), rounds);
  for (std::size_t i = 0; i < files.size(); i += 2) {
    const std::string& earlier = files[i];
    const std::string& newer = files[i + 1];
    const std::string name = "payload" + fs::path(newer).extension().string();
    const std::uintmax_t patch_size = bench.Publish(name, earlier, newer);
    std::printf("%s (%ju bytes) -> %s (%ju bytes): patch %ju bytes (%.2f%%), made in %.1f s\n", earlier.c_str(),
                fs::file_size(earlier), newer.c_str(), fs::file_size(newer), patch_size,
                100.0 * static_cast<double>(patch_size) / static_cast<double>(fs::file_size(newer)),
                bench.patch_seconds());
    for (const Program& program : Programs()) {
      std::vector<Run> full, patched;
      for (int r = 0; r < rounds; ++r) {
        // The sides alternate, so that a slow moment of the machine does not fall on one side only.
        if (r % 2 == 0) {
          full.push_back(bench.Update(program, name, earlier, newer, false));
          patched.push_back(bench.Update(program, name, earlier, newer, true));
        } else {
          patched.push_back(bench.Update(program, name, earlier, newer, true));
          full.push_back(bench.Update(program, name, earlier, newer, false));
        }
      }
      std::printf(
          "\n%s\n| figure       | whole file                      | patch                           | share   |\n"
          "|---|---|---|---|\n",
          program.name.c_str());
      PrintRow("bytes", full, patched, &Run::bytes, "KiB", 1024, 10);
      PrintRow("time", full, patched, &Run::seconds, "s  ", 1, 15);
      PrintRow("peak memory", full, patched, &Run::peak_mib, "MiB", 1, 0);
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace
}  // namespace qel::bench

int main(int argc, char** argv) {
  try {
    return qel::bench::Main(argc, argv);
  } catch (const std::exception& error) {
    std::cerr << "patch_benchmark: " << error.what() << "\n";
    return 1;
  }
}
