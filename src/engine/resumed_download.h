#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "transport/http_file_downloader.h"

namespace qel {

// Continuing the transfers of listed files: within a run by further tries,
// across runs by keeping what a failed transfer brought.

// The listed file that a download step fetches: entry n of the server
// INI, with the version its entry gives.
struct ListedDownload {
  int entry = 0;
  std::string version;
};

// The status line of a continued transfer: "Resuming <name> at <N> KBytes
// of <M> KBytes.", both sizes rounded to the nearest whole KB.
std::string ResumingLine(const std::string& name, std::int64_t have, std::int64_t total);

// Fetches `url` into `scratch` with up to `attempts` tries in all. A try
// that ends early (reset, close, stall: socket errors 10054 and 10060) is
// followed, after waiting 1 s and then 2 s, by one that continues from
// the bytes already in `scratch` when `resume` allows it, announced to
// `on_resume` first. No further try once `stopping` says so. Returns and
// raises as the last try did; `resume` then says what continues it.
// `downloader` and `processes` (whose Sleep waits) must outlive the call.
bool FetchWithTries(TqelHTTPFileDownloader& downloader, platform::Processes& processes, int attempts,
                    const std::string& url, const std::string& scratch, TDownloadResume& resume,
                    const std::function<bool()>& stopping,
                    const std::function<void(const TDownloadResume&)>& on_resume);

// The transfers that runs kept in the program folder for the next run
// (see configuration::PartialDownloadName), each with the URL, validator,
// whole size and entry version it was fetched under, and when it was kept.
// `files` and `clock` must outlive the object.
class PartialDownloads {
 public:
  // A kept transfer is given up after this many days.
  static constexpr int kDaysKept = 7;

  // `folder` ends with "/".
  PartialDownloads(platform::Files& files, platform::Clock& clock, std::string folder);
  PartialDownloads(const PartialDownloads&) = delete;
  PartialDownloads& operator=(const PartialDownloads&) = delete;

  // Moves what entry `listed.entry` kept onto `scratch` and says how to
  // continue it, when it was kept for the same URL and version less than
  // kDaysKept days ago and can be continued; otherwise removes it and
  // gives an empty resume. Never raises: what cannot be used is dropped.
  TDownloadResume Take(const ListedDownload& listed, const std::string& url, const std::string& scratch);
  // Keeps `scratch` for the next run under entry `listed.entry`, when
  // `resume` can continue it; otherwise leaves it to the scratch clean-up.
  // Never raises: a transfer that cannot be kept starts over next time.
  void Keep(const ListedDownload& listed, const std::string& url, const std::string& scratch,
            const TDownloadResume& resume);
  // Removes the kept transfers older than kDaysKept days, and the halves
  // of kept transfers whose other half is missing. Never raises.
  void RemoveExpired();

 private:
  void Remove(int entry);

  platform::Files& files_;
  platform::Clock& clock_;
  std::string folder_;
};

}  // namespace qel
