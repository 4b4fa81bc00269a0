#pragma once

#include <string>
#include <vector>

namespace qel::tools_test {

// How a run of the built vtx-sign ended, with what it printed.
struct ToolRun {
  int exit_status = -1;  // 128 + the signal number when a signal ended it
  std::string out;
  std::string err;
};

// Runs the built vtx-sign with `arguments` in `folder` (its working folder,
// where its output is caught too) and waits for it.
ToolRun RunVtxSign(const std::vector<std::string>& arguments, const std::string& folder);

}  // namespace qel::tools_test
