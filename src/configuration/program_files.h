#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qel::configuration {

// The names of the files that the program keeps in its folder for itself,
// which no entry of a server configuration may give.

// The scratch files a run keeps in the program folder: every download
// arrives in "Temp", the server INI in "temp<n>.ini" with a random n below
// 100000, and its signature, when updates are signed, in "temp<n>.ini.sig".
// A run deletes them after use and records their names in its scratch
// journal before it makes them, so that a run that was killed leaves the
// next one a list of what to remove. A downloaded patch waits in
// "Temp.patch" until it is applied. Names match ignoring case.
inline constexpr char kDownloadScratchName[] = "Temp";
inline constexpr char kPatchScratchName[] = "Temp.patch";
std::string ServerIniScratchName(int number);
std::string ServerIniSignatureScratchName(std::string_view server_ini_scratch);
bool IsScratchFileName(std::string_view name);

// A listed file's transfer that failed is kept for the next run to
// continue, entry n's bytes in "Temp<n>.partial" and what continues them
// in "Temp<n>.partial.ini". Scratch names too, but never recorded in the
// journal: they outlive the run. PartialDownloadEntry gives n for either
// name (any letter case), nullopt for any other name.
std::string PartialDownloadName(int entry);
std::string PartialDownloadInfoName(int entry);
std::optional<int> PartialDownloadEntry(std::string_view name);

// The scratch journal of the program `prog_name`: prog_name + ".scratch".
std::string ScratchJournalName(std::string_view prog_name);

// The names of the files the program `prog_name` keeps its state in, where
// `server_ini_name` is the base name of the server INI it fetches: its local
// INIs, deployment settings, log, lock and scratch journal, and the
// installation settings that the product keeps beside it (prog_name +
// "Params.ini").
std::vector<std::string> OwnStateFileNames(std::string_view prog_name, std::string_view server_ini_name);

// True for the libraries the Windows program imports or loads and for the
// module of the Linux program's windows (letter case ignored): a copy
// beside the program must never be the one that is loaded.
bool IsLoadedLibraryName(std::string_view name);

}  // namespace qel::configuration
