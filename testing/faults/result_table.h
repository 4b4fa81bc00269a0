#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "testing/faults/fault_matrix.h"
#include "testing/faults/fault_scenarios.h"

namespace qel::faults {

// The matrix as a Markdown table, printed a row at a time as the
// scenarios finish, then a summary and what each unclean row found. With
// `details`, also each row's first error line, and all that the last run
// of an unclean row wrote.
class ResultTable {
 public:
  explicit ResultTable(std::ostream& out, bool details) : out_(out), details_(details) {}

  void PrintHeader();
  void PrintRow(const Scenario& scenario, const Findings& findings);
  // Returns whether every row was clean.
  bool PrintSummary();

 private:
  std::ostream& out_;
  const bool details_;
  int rows_ = 0;
  int unclean_ = 0;
  std::vector<std::string> notes_;
};

}  // namespace qel::faults
