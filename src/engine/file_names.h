#pragma once

#include <string>
#include <string_view>

namespace qel {

// The paths of the program's own file and folder, and the update server's
// location.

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

// The update server's default location on `host`: "https://" + host +
// "/updates/VantrellExpress/".
std::string DefaultUpdateServerPath(std::string_view host);

// Lower-cases the ASCII letters of the whole path, then gives it the scheme
// the program can speak: with the TLS files beside the program every
// "http://" becomes "https://", without them every "https://" becomes
// "http://". Blanks are kept.
std::string ApplyServerScheme(std::string_view path, bool https_installed);

}  // namespace qel
