/*
 * Names and recognises the files the program keeps in its own folder. The builders make names with
 * a capital "Temp", while the recognisers lower-case their input or compare ignoring case, so each
 * name the program makes is recognised again in any letter case. IsScratchFileName covers the
 * fixed download and patch names, the server INI copies with their signatures and the partial
 * downloads; OwnStateFileNames derives the state files from the program's name.
 */
#include "configuration/program_files.h"

#include <algorithm>
#include <array>

#include "utils/text_utils.h"

namespace qel::configuration {
namespace {

constexpr std::string_view kServerIniPrefix = "temp";
constexpr std::string_view kServerIniSuffix = ".ini";
constexpr std::string_view kSignatureSuffix = ".sig";
// The server INI copies are numbered below 100000, so five digits at most.
constexpr std::size_t kMostDigits = 5;
constexpr std::string_view kPartialPrefix = "temp";
constexpr std::string_view kPartialSuffix = ".partial";
constexpr std::string_view kPartialInfoSuffix = ".partial.ini";
// Nine digits are at most 999999999, below the int maximum, so std::stoi below never throws
// out_of_range.
constexpr std::size_t kMostEntryDigits = 9;

// Compared ignoring case by IsLoadedLibraryName.
constexpr std::array<std::string_view, 17> kLoadedLibraries = {
    "advapi32.dll", "bcrypt.dll",  "comctl32.dll", "crypt32.dll",  "gdi32.dll",   "kernel32.dll",
    "mpr.dll",      "msftedit.dll", "msvcrt.dll",  "ole32.dll",    "riched20.dll", "shell32.dll",
    "user32.dll",   "version.dll", "wininet.dll",  "ws2_32.dll",   "VantrellExpressUpdaterView.so"};

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "Temp123.INI" becomes "temp123.ini", leaving "123" between prefix and suffix: true. "temp.ini"
// leaves no digits: false. No suffix of "temp" is a prefix of ".ini", so once both checks pass the
// subtraction for the digits' length never goes below zero.
bool IsServerIniScratchName(std::string_view mixed_case) {
  const std::string lower = ToLowerAscii(mixed_case);
  const std::string_view name = lower;
  if (!name.starts_with(kServerIniPrefix) || !name.ends_with(kServerIniSuffix)) return false;
  const std::string_view digits =
      name.substr(kServerIniPrefix.size(), name.size() - kServerIniPrefix.size() - kServerIniSuffix.size());
  return !digits.empty() && digits.size() <= kMostDigits && AllDigits(digits);
}

}  // namespace

std::string PartialDownloadName(int entry) {
  return "Temp" + std::to_string(entry) + std::string(kPartialSuffix);
}

std::string PartialDownloadInfoName(int entry) {
  return "Temp" + std::to_string(entry) + std::string(kPartialInfoSuffix);
}

std::optional<int> PartialDownloadEntry(std::string_view mixed_case) {
  const std::string lower = ToLowerAscii(mixed_case);
  std::string_view name = lower;
  if (!name.starts_with(kPartialPrefix)) return std::nullopt;
  name.remove_prefix(kPartialPrefix.size());
  // "TEMP7.Partial.ini" becomes "7.partial.ini" after the prefix and "7" after the suffix;
  // "temp7.partial" also gives 7.
  if (name.ends_with(kPartialInfoSuffix)) {
    name.remove_suffix(kPartialInfoSuffix.size());
  } else if (name.ends_with(kPartialSuffix)) {
    name.remove_suffix(kPartialSuffix.size());
  } else {
    return std::nullopt;
  }
  // Leading zeros are accepted: "temp007.partial" gives 7.
  if (name.empty() || name.size() > kMostEntryDigits || !AllDigits(name)) return std::nullopt;
  return std::stoi(std::string(name));
}

std::string ServerIniScratchName(int number) {
  return std::string(kServerIniPrefix) + std::to_string(number) + std::string(kServerIniSuffix);
}

std::string ServerIniSignatureScratchName(std::string_view server_ini_scratch) {
  return std::string(server_ini_scratch) + std::string(kSignatureSuffix);
}

// Decides from the name alone, without the journal, so leftovers of any run are recognised.
bool IsScratchFileName(std::string_view name) {
  if (EqualsIgnoreCase(name, kDownloadScratchName) || EqualsIgnoreCase(name, kPatchScratchName)) return true;
  if (IsServerIniScratchName(name)) return true;
  if (PartialDownloadEntry(name)) return true;
  // Signature copies are "temp<n>.ini.sig": the ".sig" is cut off and the rest must be a server
  // INI copy. The length test refuses a bare ".sig" and keeps both substr calls in range.
  return name.size() > kSignatureSuffix.size() &&
         EqualsIgnoreCase(name.substr(name.size() - kSignatureSuffix.size()), kSignatureSuffix) &&
         IsServerIniScratchName(name.substr(0, name.size() - kSignatureSuffix.size()));
}

std::string ScratchJournalName(std::string_view prog_name) { return std::string(prog_name) + ".scratch"; }

// Seven names; the second local INI follows `server_ini_name`, so the server INI's local file is
// protected even when it differs from the program's name.
std::vector<std::string> OwnStateFileNames(std::string_view prog_name, std::string_view server_ini_name) {
  const std::string base(prog_name);
  return {base + "_Local.ini", std::string(server_ini_name) + "_Local.ini",
          base + "_Deployment.ini", base + ".log",
          base + ".lock", ScratchJournalName(prog_name),
          base + "Params.ini"};
}

// A linear scan over the 17 names, each compared ignoring case.
bool IsLoadedLibraryName(std::string_view name) {
  return std::any_of(kLoadedLibraries.begin(), kLoadedLibraries.end(),
                     [&](std::string_view library) { return EqualsIgnoreCase(library, name); });
}

}  // namespace qel::configuration
