// Status lines and failure handling of TqelCustUpdaterDialogForm.
#include "engine/cust_updater_dialog.h"

namespace qel {
namespace {

constexpr const char* kStatusDisplay = "ProgressMemo";

}  // namespace

void TqelCustUpdaterDialogForm::ReportStatus(const std::string& Stat, bool Visual, bool Bold, bool Red) {
  if (Stat.empty()) return;
  if (Red) error_lines_.push_back(Stat);
  if (Visual && FShowForms) {
    // The attributes stay switched on for the lines that follow.
    if (Bold) form_.SetCurrentBold(kStatusDisplay, true);
    if (Red) form_.SetCurrentColor(kStatusDisplay, platform::Color::kRed);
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
  ReportStatus(shown, true, FDebug);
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

}  // namespace qel
