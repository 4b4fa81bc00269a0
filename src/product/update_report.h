#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "platform/local_time.h"

namespace qel {

namespace platform {
class Clock;
}

// The local number as reports, alerts and the status upload carry it: "0"
// put in front until it has at least 4 characters ("7" gives "0007", ""
// gives "0000", "12345" stays).
std::string PaddedLocalNumber(std::string_view local_num);

// The job caption of a failed update: "There was a problem updating.\r\n
// Please contact \r\n" + `support_email` + ".".
std::string ProblemCaption(const std::string& support_email);

// The job caption for an error (or none): by the first matching row of
// the error's message, ignoring case: a time-out ("timeout", "timed out"),
// a missing file ("404", "not found", "unable to get file"), a connection
// problem ("connect", "connection", "network", "socket", "host", "resolve",
// "internet"); the problem caption otherwise.
std::string ClassifyUpdateErrorText(const std::exception* error, const std::string& support_email);

// Banners that open the update report's failure part.
std::string PreparationFailureBanner(const std::string& message);
inline constexpr char kUpdateFailureBanner[] =
    "\r\n*** FAILURE DETECTED IN UpdateNow (UpdateStatus/ErrorUpdating) ***\r\n";
std::string ExceptionBanner(const std::string& message);
std::string UnhandledExceptionBanner(const std::string& message);

// A companion program's version and file time as the report shows them.
struct CompanionFile {
  std::string version = "(unavailable)";
  platform::LocalTime time = platform::kZeroDateTime;
};

// The values of the update report's header lines.
struct UpdateReportHeader {
  std::string current_version = "(unavailable)";
  std::string past_version;
  std::string local_number;
  bool xe10 = false;
  CompanionFile updater_starter;
  CompanionFile updater;
  CompanionFile vercheck;
  // The installation's identity for phased roll-outs, and the lines of the
  // releases that a roll-out held back from it in this run.
  std::string installation_id = "(unavailable)";
  std::vector<std::string> held_back;
};

// A file time as the report writes it: the short date, a blank and the
// long time; the date alone at exactly midnight.
std::string ReportDateTime(platform::Clock& clock, platform::LocalTime time);

// The update report: the nine header lines of every report, the line
// "InstallationId=<id>" and the held-back lines, `extra` (empty or a banner),
// the line "**** UPDATER LOG ****" and `log_text`; every line ends with
// CR LF.
std::string FormatUpdateReport(platform::Clock& clock, const UpdateReportHeader& header, const std::string& extra,
                               const std::string& log_text);

}  // namespace qel
