#pragma once

#include <string>
#include <string_view>

namespace qel {

// The names of the program's own files and folders, of the files the
// server lists, of the scratch files a run keeps, and of the update
// server's location.

// The folder of a program's file, ending with "/" ("" when the path names
// no folder).
std::string ProgramFolderOf(std::string_view program_file);

// The file name of a path: what follows its last "/" or "\".
std::string FileNameOf(std::string_view path);

// The program's file name without its folder, up to (not including) its
// first "."; a name without "." is taken whole, so a program without an
// extension still names its files ("updater" gives "updater_Local.ini").
std::string ProgNameOf(std::string_view program_file);

// True for a path that names its file without the current folder: one that
// starts with "/" or "\" (a root or a network share), or a drive letter with
// its root ("C:\", "C:/").
bool IsAbsolutePath(std::string_view path);

// The scratch files a run keeps in the program folder: every download
// arrives in "Temp", the server INI in "temp<n>.ini" with a random n below
// 100000, and its signature, when updates are signed, in "temp<n>.ini.sig".
// A run deletes them after use and records their names in its scratch
// journal before it makes them, so that a run that was killed leaves the
// next one a list of what to remove (scratch_journal.h). Names match
// ignoring case.
inline constexpr char kDownloadScratchName[] = "Temp";
std::string ServerIniScratchName(int number);
std::string ServerIniSignatureScratchName(std::string_view server_ini_scratch);
bool IsScratchFileName(std::string_view name);

// The scratch journal of the program `prog_name`: prog_name + ".scratch".
std::string ScratchJournalName(std::string_view prog_name);

// The update server's default location on `host`: "https://" + host +
// "/updates/VantrellExpress/".
std::string DefaultUpdateServerPath(std::string_view host);

// Lower-cases the ASCII letters of the whole path, then gives it the scheme
// the program can speak: with the TLS files beside the program every
// "http://" becomes "https://", without them every "https://" becomes
// "http://". Blanks are kept.
std::string ApplyServerScheme(std::string_view path, bool https_installed);

}  // namespace qel
