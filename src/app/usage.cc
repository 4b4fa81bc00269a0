/*
 * Recognises a request for help on the command line and supplies the text printed instead of a
 * run.
 */
#include "app/usage.h"

#include <algorithm>

namespace qel::app {

// Any of the three spellings anywhere among the arguments counts, compared exactly, so "--HELP" or
// "-H" start a normal run; an empty list never asks.
bool AsksForUsage(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(),
                     [](const std::string& argument) { return argument == "--help" || argument == "-h" || argument == "/?"; });
}

// Adjacent literals join into one string; every line ends in a newline, so the caller prints it as
// it stands, and the exit statuses it lists must match the program's.
std::string UsageText() {
  return "Usage: VantrellExpressUpdater [DEBUG] [VISUALDEBUG] [SERVERPATH=<url>]\n"
         "\n"
         "Keeps the installation in the program's own folder current from its update\n"
         "server, and reports the run to the support server.\n"
         "\n"
         "  DEBUG              write the run's log to <program>.log beside the program\n"
         "  VISUALDEBUG        also show each log entry in a message box\n"
         "  SERVERPATH=<url>   take the configuration and the files from <url> for this run\n"
         "  --help             print this text and exit\n"
         "\n"
         "The run shows its dialog unless <program>_Local.ini holds a CONSOLE line\n"
         "or (on Linux) no display is available; then it runs without a window.\n"
         "\n"
         "Exit status of a run without a window:\n"
         "  0  the run ended without an error\n"
         "  1  the run ended on an error; the error lines go to standard error\n"
         "  2  the run could not start (deployment settings or program folder unusable)\n"
         "A run with a window ends with 0 once the dialog is closed, and with 2 when it\n"
         "could not start.\n";
}

}  // namespace qel::app
