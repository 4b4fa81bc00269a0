#pragma once

#include <cstdint>
#include <string>

namespace qel {

// The alias under which the server INI's download is reported.
inline constexpr const char* kConfigurationFileAlias = "Configuration File";

// Why a server INI is refused when it lacks its marker, as it reads in
// "Connected to server - <why>. - Will attempt ..." and in the error at the
// default location.
inline constexpr const char* kServerIniNotFound = "configuration file was not found or is incorrect";

// The error of a listed file that is not the file its signed entry
// describes, followed by the file's name.
inline constexpr const char* kFailedVerification = "Downloaded file failed verification: ";

// The status steps: the numbers that name a status text (GetStatusMessage)
// and a job caption (GetJobCaption). FUpdateStatus takes kStepNoNewerVersion
// when an entry was up to date and kStepRunFailed when a file's run failed.
enum StatusStep : int {
  kStepDownloading = 1,
  kStepDownloaded = 2,
  kStepNoNewerVersion = 4,
  kStepRunning = 5,
  kStepRan = 6,
  kStepUpdated = 7,
  kStepRunFailed = 8,
  kStepNotUpdated = 9,
  kStepUpdateFailed = 10,
};

// How a status line shows (ReportStatus): in the status display or only in
// the log, and whether it switches the display's bold and red on. A red
// line is one of the run's error lines.
struct StatusLook {
  bool visual = false;
  bool bold = false;
  bool red = false;
};
inline constexpr StatusLook kLogOnly{};
inline constexpr StatusLook kShown{.visual = true};
inline constexpr StatusLook kShownBold{.visual = true, .bold = true};
inline constexpr StatusLook kShownRed{.visual = true, .red = true};
inline constexpr StatusLook kErrorLine{.visual = true, .bold = true, .red = true};

// The engine's text for a status step (1, 2, 4 to 10) about `file_name`.
// For the alias "Configuration File" (any letter case) steps 1 and 2 have
// their own texts. Raises qel::Exception "Programming error: Could not find
// status type in get status message." for any other step.
std::string BaseStatusMessage(int status_step, const std::string& file_name);

// The status line that announces a download's total size: "Downloading %d
// Bytes." below 1024 bytes, otherwise "Downloading %d KBytes." with the size
// rounded to the nearest whole KB.
std::string DownloadSizeLine(std::int32_t total_bytes);

}  // namespace qel
