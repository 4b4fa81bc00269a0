/*
 * Walks the command line once, flipping a quoted flag at each double quote and ending an argument
 * at a blank only outside quotes.
 */
#include "platform/posix/command_line.h"

namespace qel::platform {

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> arguments;
  std::string current;
  bool in_argument = false;
  bool quoted = false;
  for (char c : command_line) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts an argument, so `""` yields one empty argument.
      in_argument = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) arguments.push_back(std::move(current));
      current.clear();
      in_argument = false;
    } else {
      current += c;
      in_argument = true;
    }
  }
  if (in_argument) arguments.push_back(std::move(current));
  return arguments;
}

}  // namespace qel::platform
