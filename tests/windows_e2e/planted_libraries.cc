#include "tests/windows_e2e/planted_libraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

#include "testing/demo/demo_installation.h"
#include "testing/files/whole_file.h"
#include "testing/processes/child_process.h"
#include "tests/windows_e2e/windows_program_fixture.h"

namespace qel::windows_e2e {
namespace {

namespace fs = std::filesystem;

// The libraries that Windows loads from its own list, never from a
// program's folder (the KnownDLLs of Windows 10 and 11, and the two that
// every process has before its imports are read).
const char* const kKnownLibraries[] = {
    "advapi32", "clbcatq", "combase",  "comdlg32", "coml2",    "difxapi", "gdi32",    "gdiplus", "imagehlp",
    "imm32",    "kernel32", "msctf",   "msvcrt",   "normaliz", "nsi",     "ole32",    "oleaut32", "psapi",
    "rpcrt4",   "sechost", "setupapi", "shcore",   "shell32",  "shlwapi", "user32",   "wldap32",  "ws2_32",
    "ntdll",    "kernelbase"};

// Libraries that Wine's own system libraries import when a process starts,
// before the program runs, searching the program's folder: Wine's advapi32
// imports version.dll (Windows' advapi32, a KnownDLL, does not). Wine keeps
// its own library for these names, whatever the folder holds; the build
// checks that the program does not import them at load time
// (cmake/CheckNoLoadTimeImports.cmake).
const char* const kImportedByWinesOwnLibraries[] = {"version"};

// What the program loads by name at run time: the rich-text control.
const char* const kLoadedByName[] = {"Msftedit.dll", "Riched20.dll"};

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// "version.dll" -> "version"
std::string BaseName(const std::string& dll) { return Lower(dll.substr(0, dll.rfind('.'))); }

template <std::size_t size>
bool Listed(const std::string& dll, const char* const (&list)[size]) {
  const std::string base = BaseName(dll);
  return std::any_of(std::begin(list), std::end(list), [&](const char* listed) { return base == listed; });
}

// Whether Windows would look for `dll` in the program's folder, and Wine
// can be told to as well.
bool SearchedBesideThePrograms(const std::string& dll) {
  return !Listed(dll, kKnownLibraries) && !Listed(dll, kImportedByWinesOwnLibraries);
}

// The libraries that `program`'s import table names, as objdump lists them.
std::vector<std::string> ImportedLibraries(const std::string& program, const std::string& scratch) {
  {
    processes::ChildProcess objdump({QEL_OBJDUMP, "-p", program}, processes::CleanEnvironment(), scratch);
    const processes::ChildResult result = objdump.Wait(30000);
    EXPECT_EQ(result.exit_status, 0) << files::ReadWholeFile(scratch);
  }
  std::vector<std::string> names;
  std::istringstream lines(files::ReadWholeFile(scratch));
  const std::string label = "DLL Name: ";
  for (std::string line; std::getline(lines, line);) {
    const auto at = line.find(label);
    if (at != std::string::npos) names.push_back(line.substr(at + label.size()));
  }
  fs::remove(scratch);
  return names;
}

}  // namespace

PlantedLibraries::PlantedLibraries(const std::string& program, std::string mark_file)
    : folder_(fs::path(program).parent_path().string()), mark_file_(std::move(mark_file)) {
  std::vector<std::string> candidates = ImportedLibraries(program, mark_file_ + ".objdump");
  EXPECT_FALSE(candidates.empty()) << "no import of " << program << " was listed";
  std::istringstream delay_loaded(QEL_WINDOWS_DELAY_LOADED);
  for (std::string name; std::getline(delay_loaded, name, ',');) candidates.push_back(name);
  candidates.insert(candidates.end(), std::begin(kLoadedByName), std::end(kLoadedByName));
  for (const std::string& name : candidates) {
    const bool planted = std::any_of(names_.begin(), names_.end(),
                                     [&](const std::string& other) { return Lower(other) == Lower(name); });
    if (planted) continue;
    fs::copy_file(QEL_WINDOWS_LOAD_MARK_PATH, folder_ + "/" + name);
    names_.push_back(name);
  }
}

std::vector<std::pair<std::string, std::string>> PlantedLibraries::Environment() const {
  std::string preferred;
  for (const std::string& name : names_) {
    if (SearchedBesideThePrograms(name)) preferred += (preferred.empty() ? "" : ",") + BaseName(name);
  }
  return {{"QEL_LOAD_MARK", WindowsPath(mark_file_)}, {"WINEDLLOVERRIDES", "mscoree,mshtml=;" + preferred + "=n,b"}};
}

std::string PlantedLibraries::LoadedByAProgramBesideThem(std::vector<std::string> environment) const {
  const auto wanted = std::find_if(names_.begin(), names_.end(), SearchedBesideThePrograms);
  if (wanted == names_.end()) return "";
  for (const auto& [name, value] : Environment()) processes::SetVariable(environment, name, value);
  const std::string loader = folder_ + "/qel_load_library.exe";
  fs::copy_file(QEL_WINDOWS_LOAD_LIBRARY_PATH, loader);
  const int status = RunUnderWine({loader, *wanted}, environment, mark_file_ + ".loader-output");
  EXPECT_EQ(status, 0) << *wanted << " did not load:\n" << files::ReadWholeFile(mark_file_ + ".loader-output");
  fs::remove(loader);
  const std::string loaded = Loaded();
  fs::remove(mark_file_);
  return loaded;
}

std::string PlantedLibraries::Loaded() const {
  return fs::exists(mark_file_) ? files::ReadWholeFile(mark_file_) : "";
}

}  // namespace qel::windows_e2e
