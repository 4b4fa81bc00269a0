// Status lines, failure handling and the pacing of repaints and pumps of
// TqelCustUpdaterDialogForm.
#include "engine/cust_updater_dialog.h"
#include "platform/clock.h"

namespace qel {
namespace {

constexpr const char* kStatusDisplay = "ProgressMemo";

// How often the dialog is repainted and its events handled while an update
// works. A repaint and a pump cost milliseconds in a real window, while a
// fast link delivers blocks every few microseconds and a folder of small
// files gives an entry every few hundred: doing them for every block or
// entry made a visual run many times slower than a silent one. Every
// kPumpIntervalMs is still more often than a person can see, and a Stop
// press is handled within that interval.
constexpr std::uint32_t kPumpIntervalMs = 25;

}  // namespace

void TqelCustUpdaterDialogForm::ReportStatus(const std::string& Stat, StatusLook Look) {
  if (Stat.empty()) return;
  if (Look.red) error_lines_.push_back(Stat);
  if (Look.visual && FShowForms) {
    // The attributes stay switched on for the lines that follow.
    if (Look.bold) form_.SetCurrentBold(kStatusDisplay, true);
    if (Look.red) form_.SetCurrentColor(kStatusDisplay, platform::Color::kRed);
    form_.AppendLine(kStatusDisplay, Stat);
    ScrollStatusToEnd();
  }
  if (FDebug) {
    WriteToLog(FqelLogFileName, Stat);
  } else if (FLogStrings) {
    FLogStrings->Add(Stat);
  }
}

void TqelCustUpdaterDialogForm::ScrollStatusToEnd() { form_.ScrollToCaret(kStatusDisplay); }

void TqelCustUpdaterDialogForm::ReportUpdateError(const std::exception& E) {
  SetErrorUpdating(true);
  FVTXUpdated = false;
  const std::string update_error = std::string("Update error: ") + E.what();
  const std::string support_start =
      "There was a problem updating Vantrell Express.\r\nPlease contact your IT team or Vantrell Express ";
  const std::string support_end =
      " (" + settings_.SupportEmailAddress + ") to ensure you can properly download the update from \r\n" +
      GetServerPath();
  const std::string shown = FDebug ? update_error : support_start + "support" + support_end;
  view_.ShowMessage(FDebug ? update_error : support_start + "Support" + support_end);
  ReportStatus(shown, StatusLook{.visual = true, .bold = FDebug});
  error_lines_.push_back(shown);
  WriteToLog(FqelLogFileName, update_error);
  form_.SetVisible("ProceedBitBtn", false);
}

void TqelCustUpdaterDialogForm::ApplicationEvents1Exception(const std::exception& E) {
  WriteToLog(FqelLogFileName, std::string("Exception:  ") + E.what());
  if (!FShowForms) throw;
  try {
    ShowErrorInStatusDisplay(E.what());
  } catch (...) {
    RestoreStatusAttributes();
    throw;
  }
  RestoreStatusAttributes();
}

// Back to the display's regular navy text, caret before the end.
void TqelCustUpdaterDialogForm::RestoreStatusAttributes() {
  form_.SetCurrentColor(kStatusDisplay, platform::Color::kNavy);
  form_.SetCurrentBold(kStatusDisplay, false);
  form_.SetCaretPosition(kStatusDisplay, form_.TextLength(kStatusDisplay) - 1);
  ScrollStatusToEnd();
}

void TqelCustUpdaterDialogForm::ShowErrorInStatusDisplay(const std::string& message) {
  form_.SetCurrentColor(kStatusDisplay, platform::Color::kRed);
  form_.SetCurrentBold(kStatusDisplay, true);
  form_.AppendLine(kStatusDisplay, "=== Error ===");
  form_.SetCurrentColor(kStatusDisplay, platform::Color::kRed);
  form_.SetCurrentBold(kStatusDisplay, false);
  form_.AppendLine(kStatusDisplay, message);
}

bool TqelCustUpdaterDialogForm::PumpDue() const {
  return !last_pump_tick_ || platform_.clock.TickCount() - *last_pump_tick_ >= kPumpIntervalMs;
}

void TqelCustUpdaterDialogForm::PumpEvents() {
  last_pump_tick_ = platform_.clock.TickCount();
  view_.ProcessPendingEvents();
}

}  // namespace qel
