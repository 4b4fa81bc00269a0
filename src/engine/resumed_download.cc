/*
 * Continues interrupted transfers of listed files in two ways. FetchWithTries repeats a try that
 * ended with a reset or a timeout, and the downloader continues from the bytes already in the
 * scratch file. PartialDownloads keeps a failed transfer's scratch bytes in the program folder
 * with an info file of NAME=value lines (URL, VERSION, VALIDATOR, SIZE, KEPT). A later run's Take
 * moves those bytes back onto the scratch file. Keep is called after a failure, and RemoveExpired
 * clears kept entries that are stale or have lost one of their two files.
 */
#include "engine/resumed_download.h"

#include <charconv>
#include <map>
#include <optional>

#include "configuration/program_files.h"
#include "platform/error.h"
#include "platform/http_client.h"
#include "utils/text_utils.h"

namespace qel {
namespace {

constexpr int kFirstWaitMs = 1000;
constexpr int kLaterWaitMs = 2000;

// Rounds to the nearest KB: 1535 bytes give 1, and 1536 bytes give 2.
std::int64_t KBytes(std::int64_t bytes) { return (bytes + 512) / 1024; }

// Only a reset connection or a timeout counts as a transfer that ended early and may be tried
// again; any other socket error ends the tries.
bool EndedEarly(const platform::EHttpSocketError& error) {
  return error.ErrorCode() == platform::kSocketConnectionReset || error.ErrorCode() == platform::kSocketTimedOut;
}

// Accepts only text that is wholly a number in range, a leading "-" included: "", "12a" and values
// beyond 64 bits give nothing.
std::optional<std::int64_t> WholeNumber(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The lines "NAME=value" of a kept transfer's information.
std::map<std::string, std::string> ReadInfo(const std::string& text) {
  std::map<std::string, std::string> values;
  for (const std::string& line : SplitLines(text)) {
    const std::size_t equals = line.find('=');
    // Only the first "=" splits, so a value may hold "="; of duplicate names the first is kept,
    // and lines without "=" are skipped.
    if (equals != std::string::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return values;
}

std::string Value(const std::map<std::string, std::string>& values, const std::string& name) {
  const auto found = values.find(name);
  // A missing name reads as empty, which WholeNumber then refuses.
  return found == values.end() ? std::string() : found->second;
}

// Whether a transfer kept at `kept` (UTC seconds) may still be continued at `now`.
bool StillKept(std::optional<std::int64_t> kept, std::int64_t now) {
  // A time in the future is refused as well as an old one: with 604800 seconds in 7 days, a
  // transfer kept at 100 is still valid at 604899 and not at 604900.
  return kept && *kept <= now && now - *kept < std::int64_t{PartialDownloads::kDaysKept} * 24 * 60 * 60;
}

}  // namespace

std::string ResumingLine(const std::string& name, std::int64_t have, std::int64_t total) {
  return "Resuming " + name + " at " + std::to_string(KBytes(have)) + " KBytes of " + std::to_string(KBytes(total)) +
         " KBytes.";
}

bool FetchWithTries(TqelHTTPFileDownloader& downloader, platform::Processes& processes, int attempts,
                    const std::string& url, const std::string& scratch, TDownloadResume& resume,
                    const std::function<bool()>& stopping,
                    const std::function<void(const TDownloadResume&)>& on_resume) {
  // The loop ends only by returning or raising; with `attempts` at 1 or less the first failure is
  // raised.
  for (int attempt = 1;; ++attempt) {
    if (resume.CanContinue()) on_resume(resume);
    try {
      return downloader.DownloadFileContinuing(url, scratch, resume);
    } catch (const platform::EHttpSocketError& error) {
      // Exceptions other than EHttpSocketError are not caught here, so they pass straight out
      // without a further try.
      if (attempt >= attempts || !EndedEarly(error) || stopping()) throw;
    }
    // The wait is 1 s after the first try and 2 s after every later one.
    processes.Sleep(attempt == 1 ? kFirstWaitMs : kLaterWaitMs);
  }
}

PartialDownloads::PartialDownloads(platform::Files& files, platform::Clock& clock, std::string folder)
    : files_(files), clock_(clock), folder_(std::move(folder)) {}

TDownloadResume PartialDownloads::Take(const ListedDownload& listed, const std::string& url,
                                       const std::string& scratch) {
  // The kept bytes and their info file are named by the entry number, inside the folder given at
  // construction.
  const std::string bytes = folder_ + configuration::PartialDownloadName(listed.entry);
  const std::string info = folder_ + configuration::PartialDownloadInfoName(listed.entry);
  TDownloadResume resume;
  try {
    if (files_.FileExists(bytes) && files_.FileExists(info)) {
      const std::map<std::string, std::string> values = ReadInfo(files_.ReadAll(info));
      const std::optional<std::int64_t> kept = WholeNumber(Value(values, "KEPT"));
      const std::optional<std::int64_t> total = WholeNumber(Value(values, "SIZE"));
      const std::int64_t now = clock_.UtcNow().time_since_epoch().count();
      // The kept bytes are used only for the same URL and entry version; a changed entry starts
      // the transfer over.
      const bool same = Value(values, "URL") == url && Value(values, "VERSION") == listed.version;
      if (same && StillKept(kept, now) && total) {
        // How much is held comes from the kept file's size; the whole size and the validator come
        // from the info.
        resume = {static_cast<std::int64_t>(files_.Open(bytes)->Size()), *total, Value(values, "VALIDATOR")};
        if (resume.CanContinue()) {
          // The kept bytes are moved onto the scratch file, from which the transfer continues.
          files_.Replace(bytes, scratch);
        } else {
          resume = {};
        }
      }
    }
  } catch (const Exception&) {
    resume = {};
  }
  // Both halves are removed whether or not they were used: only Keep can keep a transfer of this
  // entry again.
  Remove(listed.entry);
  return resume;
}

void PartialDownloads::Keep(const ListedDownload& listed, const std::string& url, const std::string& scratch,
                            const TDownloadResume& resume) {
  // An older kept transfer of the entry is dropped first, so the entry never holds two.
  Remove(listed.entry);
  if (!resume.CanContinue()) return;
  const std::string info = folder_ + configuration::PartialDownloadInfoName(listed.entry);
  try {
    // The info is written before the bytes are moved, and a failure in either step removes
    // whatever of the two was written.
    files_.WriteAtomically(info, "URL=" + url + "\r\nVERSION=" + listed.version + "\r\nVALIDATOR=" + resume.validator +
                                     "\r\nSIZE=" + std::to_string(resume.total) +
                                     "\r\nKEPT=" + std::to_string(clock_.UtcNow().time_since_epoch().count()) + "\r\n");
    files_.Replace(scratch, folder_ + configuration::PartialDownloadName(listed.entry));
  } catch (const Exception&) {
    Remove(listed.entry);
  }
}

void PartialDownloads::RemoveExpired() {
  const std::int64_t now = clock_.UtcNow().time_since_epoch().count();
  for (const std::string& name : files_.FileNamesIn(folder_)) {
    // Names that give no entry number are not kept transfers and are left alone.
    const std::optional<int> entry = configuration::PartialDownloadEntry(name);
    if (!entry) continue;
    const std::string info = folder_ + configuration::PartialDownloadInfoName(*entry);
    const std::string bytes = folder_ + configuration::PartialDownloadName(*entry);
    std::optional<std::int64_t> kept;
    try {
      if (files_.FileExists(info)) kept = WholeNumber(Value(ReadInfo(files_.ReadAll(info)), "KEPT"));
    } catch (const Exception&) {
      kept.reset();
    }
    // An info file that is missing or unreadable, or has no valid KEPT, counts as expired; the
    // entry is also removed when its bytes are gone.
    if (!StillKept(kept, now) || !files_.FileExists(bytes)) Remove(*entry);
  }
}

void PartialDownloads::Remove(int entry) {
  for (const std::string& name :
       {configuration::PartialDownloadName(entry), configuration::PartialDownloadInfoName(entry)}) {
    // Existence is checked first, so a half that is already missing is not deleted.
    if (files_.FileExists(folder_ + name)) files_.Delete(folder_ + name);
  }
}

}  // namespace qel
