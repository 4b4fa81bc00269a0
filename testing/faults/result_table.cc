/*
 * Prints the scenario matrix as a Markdown table of fixed-width columns. PrintHeader writes the
 * titles and a dashed rule, PrintRow writes one row per scenario as it finishes, and PrintSummary
 * writes the counts and the notes gathered from the rows. Each row is flushed at once so progress
 * shows while the matrix runs. Rows are numbered in the order PrintRow is called, and the notes
 * name them as "row N".
 */
#include "testing/faults/result_table.h"

#include <cstdio>

namespace qel::faults {
namespace {

std::string Cell(const std::string& text, std::size_t width) {
  // Pads text to the column width; longer text is kept whole and pushes that row's cell past the
  // column. Example: "http" in width 5 gives "| http  ".
  return "| " + text + std::string(text.size() < width ? width - text.size() : 0, ' ') + " ";
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

// One width per column, in the order of the header's ten titles; PrintCells indexes this by cell
// position, so a row may have at most ten cells.
constexpr std::size_t kWidths[] = {48, 5, 34, 11, 9, 5, 10, 14, 7, 5};

void PrintCells(std::ostream& out, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) out << Cell(cells[i], kWidths[i]);
  out << "|\n";
}

}  // namespace

void ResultTable::PrintHeader() {
  PrintCells(out_, {"scenario", "via", "outcome", "as expected", "corrupted", "stray", "wrong runs", "alerts (tries)",
                    "seconds", "bound"});
  std::vector<std::string> rule;
  for (std::size_t width : kWidths) rule.push_back(std::string(width, '-'));
  PrintCells(out_, rule);
}

void ResultTable::PrintRow(const Scenario& scenario, const Findings& findings) {
  ++rows_;
  PrintCells(out_, {scenario.name, scenario.via == Via::kHttp ? "http" : "https", findings.outcome,
                    findings.expected ? "yes" : "NO", std::to_string(findings.damage.corrupted.size()),
                    std::to_string(findings.damage.stray.size()), std::to_string(findings.wrong_runs),
                    std::to_string(findings.alerts) + " (" + std::to_string(findings.alert_attempts) + ")", Seconds(findings.longest_seconds),
                    Seconds(findings.bound_seconds)});
  out_.flush();
  const std::string row = "row " + std::to_string(rows_) + " (" + scenario.name + ", " +
                          (scenario.via == Via::kHttp ? "http" : "https") + "): ";
  // With details, a row's error line is noted whether the row is clean or not.
  if (details_ && !findings.error_line.empty()) notes_.push_back(row + "said \"" + findings.error_line + "\"");
  if (findings.Clean()) return;
  ++unclean_;
  if (!findings.expected) notes_.push_back(row + "an outcome the fault does not allow");
  for (const std::string& note : findings.damage.corrupted) notes_.push_back(row + note);
  for (const std::string& note : findings.damage.stray) notes_.push_back(row + note);
  if (findings.wrong_runs > 0) notes_.push_back(row + "started a program that should not have run");
  // Each alerting run may deliver one alert, so more deliveries than alerting runs means a
  // duplicate was sent.
  if (findings.alerts > findings.alerting_runs) notes_.push_back(row + "more than one alert delivered per run");
  if (findings.longest_seconds > findings.bound_seconds) notes_.push_back(row + "ran past its bound");
  if (details_) notes_.push_back(row + "its last run wrote:\n" + findings.output);
}

bool ResultTable::PrintSummary() {
  out_ << "\n" << rows_ << " scenarios, " << unclean_ << " not clean.\n";
  for (const std::string& note : notes_) out_ << "  " << note << "\n";
  return unclean_ == 0;
}

}  // namespace qel::faults
