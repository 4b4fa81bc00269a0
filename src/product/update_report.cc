/*
 * Builds the texts that an update run reports: the job captions for errors, the banners that open
 * a report's failure part, file date-times and the whole update report. ClassifyUpdateErrorText
 * lower-cases the error's message and tests its rows in a fixed order, so the first matching row
 * decides the caption. FormatUpdateReport writes the header lines, formatting each companion file
 * through CompanionText and ReportDateTime with the caller's clock, then appends the caller's
 * banner and log unchanged. No state is kept between calls.
 */
#include "product/update_report.h"

#include <chrono>
#include <initializer_list>

#include "platform/clock.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

// Stops at the first part found. An empty list gives false, and an empty part matches any text
// because find("") returns 0.
bool ContainsAny(std::string_view text, std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) {
    if (text.find(part) != std::string_view::npos) return true;
  }
  return false;
}

std::string ErrorCaption(const char* problem, const std::string& support_email) {
  // Puts the problem line between the opening line and "Please contact", so it gives three CR LF
  // breaks where ProblemCaption has two.
  return std::string("There was a problem updating.\r\n") + problem + "\r\nPlease contact \r\n" + support_email + ".";
}

std::string Banner(const char* title, const std::string& message) {
  return std::string("\r\n*** ") + title + " ***\r\n" + message + "\r\n";
}

std::string CompanionText(platform::Clock& clock, const CompanionFile& file) {
  return file.version + " " + ReportDateTime(clock, file.time);
}

}  // namespace

std::string PaddedLocalNumber(std::string_view local_num) { return PadLeft(local_num, 4, '0'); }

std::string ProblemCaption(const std::string& support_email) {
  return "There was a problem updating.\r\nPlease contact \r\n" + support_email + ".";
}

std::string ClassifyUpdateErrorText(const std::exception* error, const std::string& support_email) {
  // A null error gets the same generic caption as a message that matches no row.
  if (error == nullptr) return ProblemCaption(support_email);
  const std::string message = ToLowerAscii(error->what());
  // The rows are tested in order. "Connection timed out" is therefore a time-out, and "host not
  // found" is a missing file rather than a connection problem.
  if (ContainsAny(message, {"timeout", "timed out"})) {
    return ErrorCaption("The update server took too long to respond.", support_email);
  }
  if (ContainsAny(message, {"404", "not found", "unable to get file"})) {
    return ErrorCaption("The update file could not be found on the server.", support_email);
  }
  if (ContainsAny(message, {"connect", "connection", "network", "socket", "host", "resolve", "internet"})) {
    return ErrorCaption("Trouble connecting to the update server.", support_email);
  }
  return ProblemCaption(support_email);
}

std::string PreparationFailureBanner(const std::string& message) {
  return Banner("FAILURE DOWNLOADING/LOADING SERVER INI", message);
}

std::string ExceptionBanner(const std::string& message) { return Banner("EXCEPTION", message); }

std::string UnhandledExceptionBanner(const std::string& message) {
  return Banner("UNHANDLED APPLICATION EXCEPTION", message);
}

std::string ReportDateTime(platform::Clock& clock, platform::LocalTime time) {
  // Flooring to whole days drops the time of day, so equality holds only at exactly 00:00:00. At
  // 09:30 the two differ, and the long time is added.
  const bool midnight = time == std::chrono::floor<std::chrono::days>(time);
  if (midnight) return clock.FormatShortDate(time);
  return clock.FormatShortDate(time) + " " + clock.FormatLongTime(time);
}

std::string FormatUpdateReport(platform::Clock& clock, const UpdateReportHeader& header, const std::string& extra,
                               const std::string& log_text) {
  std::string report;
  // Each line gets CR LF, but `extra` and `log_text` are appended as given, so they must carry
  // their own line endings.
  auto line = [&report](const std::string& text) { report += text + "\r\n"; };
  line("CurrentVer=" + header.current_version);
  line("PastVer=" + header.past_version);
  line("LocalNum=" + header.local_number);
  line("ProgCode=VT EXPRESS");
  line("UnionCode=KARU");
  line(std::string("XE10=") + (header.xe10 ? "True" : "False"));
  line("Updater Starter Vers=" + CompanionText(clock, header.updater_starter));
  line("Vantrell Updater Vers=" + CompanionText(clock, header.updater));
  line("Vercheck Version=" + CompanionText(clock, header.vercheck));
  line("InstallationId=" + header.installation_id);
  // Written in vector order, one line each; an empty list adds nothing.
  for (const std::string& held_back : header.held_back) line(held_back);
  report += extra;
  line("**** UPDATER LOG ****");
  report += log_text;
  return report;
}

}  // namespace qel
