#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/files.h"
#include "platform/platform.h"
#include "transport/qel_http_send.h"
#include "utils/name_value_list.h"

namespace qel {

class TqelHTTPFileDownloader;

// How far a file's transfer got and what identifies the file on its
// server: enough to continue it later with a range request.
struct TDownloadResume {
  // Bytes of the file already in the target file.
  std::int64_t have = 0;
  // The file's whole size; -1 while unknown.
  std::int64_t total = -1;
  // The first answer's strong ETag, else its Last-Modified; empty: none.
  std::string validator;

  // Whether a range request can continue the transfer.
  bool CanContinue() const { return have > 0 && total > have && !validator.empty(); }
};

// Download progress: the total length (total_bytes) and the bytes received
// so far (bytes_received), both cut to 32 bits.
using TUploadProgressEvent = std::function<void(TqelHTTPFileDownloader& Sender,
                                                std::int32_t total_bytes, std::int32_t bytes_received)>;

// The HTTP session specialised for saving a URL into a file, with progress
// events. One downloader serves any number of downloads in turn. The
// platform passed in must outlive it.
class TqelHTTPFileDownloader : public TqelHttpSend {
 public:
  explicit TqelHTTPFileDownloader(platform::Platform& platform);
  ~TqelHTTPFileDownloader() override;

  // GETs `URL` into the file `FileName` (created or emptied first; the body
  // goes to the file as it arrives). True when the response headers hold
  // "200 OK" and the whole body is in the file; false when the client
  // returned false without raising (the file then keeps what arrived).
  // Raises on every other outcome and then deletes the file:
  //  - no "200 OK": "Unable to get file at location: \"<URL>\"\r<headers>";
  //  - connect or wait timed out: "No connection to internet.  A firewall
  //    may be preventing connection to the internet from this application.";
  //  - any other socket failure: the client's socket error message;
  //  - the file cannot be created: the file system's error (nothing sent).
  // Progress events fire only for a body of declared length. Closing the
  // socket from a progress event stops the download with a socket error.
  // The socket is closed after every download. `ResultData` is not used.
  bool DownloadFile(const std::string& URL, const std::string& FileName, NameValueList* ResultData);

  // DownloadFile for a transfer that may be continued. With
  // resume.CanContinue() the file (which holds resume.have bytes) is
  // continued: the request carries "Range: bytes=<have>-" and "If-Range:
  // <validator>", and a 206 answer whose Content-Range starts at `have` and
  // gives resume.total is appended. A 200 answer starts the file over; a 206
  // that does not fit is refused and the whole file asked for at once.
  // Otherwise the file is created or emptied and fetched whole.
  // True with the whole file in place ("200 OK" or a fitting 206); raises
  // as DownloadFile does, but keeps the file with the bytes that arrived
  // and leaves in `resume` what continues it. The body of any other
  // status is not written. Progress events count the whole file: a
  // continued transfer starts at `have` of `total`.
  bool DownloadFileContinuing(const std::string& URL, const std::string& FileName, TDownloadResume& resume);

  // Downloads through the platform's plain fetch, on its own connection,
  // with the system proxy of the URL's protocol. True when the response
  // announced a length above 0 and exactly that many bytes were written to
  // `aTargetFile`. Nothing is written without an announced length. Reads
  // blocks of at most 2048 bytes, with a progress event after each block
  // and one more after the final empty read, and stops after the current
  // block once CancelDownload is set (the partial file stays). Resets
  // CancelDownload first. Raises when the file cannot be created.
  bool DownloadFileWithIE(const std::string& aSourceURL, const std::string& aTargetFile);

  // Downloads `SourceURL` into `TargetIni` (the plain fetch first, then
  // DownloadFile) and tells whether the number that `StatusIni` gives for
  // the name of `MainFileName` (without its directory) is at least the one
  // in the download. False when the download lacks the name or StatusIni
  // is missing. Raises "No available connection to the internet.  Please
  // verify no firewalls are blocking this application and you can view web
  // sites through your browser." when neither download succeeds, and
  // "'<text>' is not a valid integer value" for a value that is no number.
  bool IsFileCurrent(const std::string& SourceURL, const std::string& TargetIni,
                     const std::string& StatusIni, const std::string& MainFileName);

  const TUploadProgressEvent& OnDownloadProgress() const { return FOnDownloadProgress; }
  void SetOnDownloadProgress(TUploadProgressEvent handler) { FOnDownloadProgress = std::move(handler); }

  // Set by the owner to stop DownloadFileWithIE after the current block.
  // DownloadFile does not look at it: it is stopped by closing the socket.
  bool CancelDownload = false;

 private:
  void SocketMonitor();
  // One request of DownloadFileContinuing; false when a 206 was refused.
  bool ContinueOnce(const std::string& URL, const std::string& FileName, TDownloadResume& resume, bool& complete);
  // Decides, at the first body block or the answer's end, whether the
  // answer starts the file over, continues it, or is not written.
  void TakeAnswer(const std::string& FileName, TDownloadResume& resume, bool ranged);
  bool FetchIntoFile(platform::UrlFetch& fetch, const std::string& aTargetFile);

  std::unique_ptr<platform::OutputFile> FFileStream;
  // Bytes before the answer's body in a continued transfer's progress.
  std::int64_t progress_offset_ = 0;
  bool continuing_ = false;
  bool appending_ = false;
  // DownloadFileContinuing's answer in progress.
  enum class AnswerUse { kUndecided, kWrite, kDiscard };
  AnswerUse answer_use_ = AnswerUse::kUndecided;
  TUploadProgressEvent FOnDownloadProgress;
};

}  // namespace qel
