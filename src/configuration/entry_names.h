#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qel::configuration {

// Which file names an entry of the server INI may give. The server INI comes
// from the network, and the program writes, replaces and runs what it names
// in its own folder, so a name is refused unless it names an ordinary file
// of that folder on every system alike: a configuration means the same on
// Windows and on Linux.

// True when `name` is a plain file name on every system:
// - not empty, not "." or "..";
// - none of / \ " < > : | ? * and no control character ("<" and ">" are
//   wildcards to Windows' lookups, ":" names a drive or an alternate data
//   stream, the double quote would end the quoting of a command line);
// - no dot or blank at the end (Windows drops them: "a.ini." is "a.ini");
// - not a Windows device (CON, PRN, AUX, NUL, COM0 to COM9 and LPT0 to LPT9
//   with the superscript digits 1 to 3 too, CONIN$, CONOUT$), with any
//   extension and in any letter case;
// - no "~" and digits before the extension or the end ("PROGRA~1.INI" may
//   be Windows' short name of another file).
bool IsSafeServerFileName(std::string_view name);

// True for the names the program gives files of its own in every
// installation's folder (program_files.h): its scratch files, the
// temporaries of its atomic saves, and the libraries and the window module
// it loads.
bool IsProgramFileName(std::string_view name);

// True when a server INI entry may name `name`: a safe name that is neither
// a program file name nor one of `own_state_files` (compared ignoring case;
// OwnStateFileNames gives the program's). The program and the publishers'
// tool decide with this one rule.
bool IsPermittedEntryName(std::string_view name, const std::vector<std::string>& own_state_files);

}  // namespace qel::configuration
