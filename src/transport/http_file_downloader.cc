/*
 * Saves HTTP answers into files. DownloadFile streams the body through the client's body sink into
 * FFileStream and deletes the file on failure. DownloadFileContinuing makes up to two ContinueOnce
 * requests. On the first body block, or at the end of the answer, TakeAnswer decides whether the
 * bytes are appended, written into a newly created file, or dropped. The Continuing guard sets
 * continuing_ so that SocketMonitor reports progress, and on exit it resets this shared state.
 * DownloadFileWithIE reads through the platform's fetch in small blocks. IsFileCurrent compares
 * one number from a downloaded file against the same number in a local status file.
 */
#include "transport/http_file_downloader.h"

#include "transport/path_parts.h"
#include "transport/range_answer.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

// The largest block FetchIntoFile asks for in one read.
constexpr std::size_t kFetchBlock = 2048;

// A 206 answer that does not continue the bytes held: its body is of no
// use, and the file is asked for whole instead.
struct RangeRefused {};

constexpr char kNoConnection[] =
    "No connection to internet.  A firewall may be preventing connection to the internet from this application.";

// Joins the headers with CRLF. The result is searched for "200 OK" and quoted in error messages.
std::string HeadersText(const std::vector<std::string>& headers) {
  std::string text;
  for (const std::string& line : headers) text.append(line).append("\r\n");
  return text;
}

// The low 32 bits, as the progress event carries lengths.
std::int32_t Low32(std::int64_t value) {
  // Converting through unsigned types keeps the low bits. For example, 5 GiB (0x140000000) becomes
  // 0x40000000.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

TqelHTTPFileDownloader::TqelHTTPFileDownloader(platform::Platform& platform) : TqelHttpSend(platform) {
  // The client calls this during transfers, and SocketMonitor turns it into progress events.
  Client().SetOnMonitor([this] { SocketMonitor(); });
}

TqelHTTPFileDownloader::~TqelHTTPFileDownloader() = default;

bool TqelHTTPFileDownloader::DownloadFile(const std::string& URL, const std::string& FileName,
                                          NameValueList* /*ResultData*/) {
  // Set only in the catch blocks, so the file is deleted only when the download raised.
  bool DeleteOnFail = false;
  SetDoTimeOuts(false);
  Clear();
  FFileStream = platform().files.Create(FileName);
  // The body goes to the file as it arrives, so no download is held in
  // memory whole.
  Client().SetBodySink([this](std::string_view block) { FFileStream->Write(block); });
  // The sink is detached before the stream is destroyed, so no later block can be written to a
  // destroyed stream.
  const auto finish = [&] {
    Client().SetBodySink(nullptr);
    FFileStream.reset();
    if (DeleteOnFail) platform().files.Delete(FileName);
    CloseSocket();
  };
  bool result = false;
  try {
    result = HTTPMethod("GET", URL);
    if (result) {
      const std::string headers = HeadersText(Client().Headers());
      // A completed request whose headers lack "200 OK" raises, and the file that was written is
      // then deleted.
      if (headers.find("200 OK") == std::string::npos) {
        throw Exception("Unable to get file at location: \"" + URL + "\"\r" + headers);
      }
    }
    // The file is closed even when HTTPMethod returned false, so it keeps whatever arrived.
    FFileStream->Close();
  } catch (Exception& error) {
    DeleteOnFail = true;
    // A message containing "10060" is replaced with the no-connection text.
    if (error.Message().find("10060") != std::string::npos) error.SetMessage(kNoConnection);
    finish();
    throw;
  } catch (...) {
    DeleteOnFail = true;
    finish();
    throw;
  }
  finish();
  return result;
}

bool TqelHTTPFileDownloader::DownloadFileContinuing(const std::string& URL, const std::string& FileName,
                                                    TDownloadResume& resume) {
  SetDoTimeOuts(false);
  struct Continuing {
    TqelHTTPFileDownloader& self;
    // While this guard lives, SocketMonitor reports progress even though FFileStream may be empty.
    // Its destructor resets the shared state however the call ends.
    explicit Continuing(TqelHTTPFileDownloader& s) : self(s) { self.continuing_ = true; }
    ~Continuing() {
      self.continuing_ = false;
      self.progress_offset_ = 0;
      self.Client().SetBodySink(nullptr);
      self.FFileStream.reset();
      self.CloseSocket();
    }
  } continuing(*this);
  bool complete = false;
  try {
    // A second request is made only after a 206 was refused. By then resume has been cleared, so
    // that request asks for the whole file.
    if (!ContinueOnce(URL, FileName, resume, complete)) ContinueOnce(URL, FileName, resume, complete);
  } catch (Exception& error) {
    if (error.Message().find("10060") != std::string::npos) error.SetMessage(kNoConnection);
    throw;
  }
  return complete;
}

bool TqelHTTPFileDownloader::ContinueOnce(const std::string& URL, const std::string& FileName,
                                          TDownloadResume& resume, bool& complete) {
  Clear();
  // A range request needs the partial file to still exist. Without it, the transfer starts over.
  const bool ranged = resume.CanContinue() && platform().files.FileExists(FileName);
  if (ranged) {
    // For example, with have=1000 this sends "Range: bytes=1000-".
    Client().Headers().push_back("Range: bytes=" + std::to_string(resume.have) + "-");
    Client().Headers().push_back("If-Range: " + resume.validator);
  } else {
    resume.have = 0;
    // Creating the file here empties any stale partial file before the whole file is fetched.
    platform().files.Create(FileName)->Close();
  }
  // Resets the per-request decision, so a refused first answer does not carry over into the
  // second.
  answer_use_ = AnswerUse::kUndecided;
  appending_ = false;
  progress_offset_ = ranged ? resume.have : 0;
  FFileStream.reset();
  Client().SetBodySink([&](std::string_view block) {
    // The answer is judged at its first body block, when its headers are known and before any byte
    // is written.
    if (answer_use_ == AnswerUse::kUndecided) TakeAnswer(FileName, resume, ranged);
    if (answer_use_ != AnswerUse::kWrite) return;
    if (appending_) {
      // A continued transfer appends to the file on disk. A restarted one writes through the
      // stream TakeAnswer created.
      platform().files.Append(FileName, block);
    } else {
      FFileStream->Write(block);
    }
    // have grows with each block, so if the transfer fails partway, resume continues from the last
    // byte written.
    resume.have += static_cast<std::int64_t>(block.size());
  });
  try {
    complete = HTTPMethod("GET", URL);
  } catch (const RangeRefused&) {
    resume = TDownloadResume{};
    return false;
  }
  // An incomplete request returns true, meaning not refused, and leaves complete false for the
  // caller.
  if (!complete) return true;
  // An answer with an empty body never reached the sink, so it is judged here.
  if (answer_use_ == AnswerUse::kUndecided) TakeAnswer(FileName, resume, ranged);
  if (answer_use_ != AnswerUse::kWrite) {
    throw Exception("Unable to get file at location: \"" + URL + "\"\r" + HeadersText(Client().Headers()));
  }
  // FFileStream exists only when a 200 started the file over; appended blocks were written
  // directly.
  if (FFileStream) FFileStream->Close();
  return true;
}

void TqelHTTPFileDownloader::TakeAnswer(const std::string& FileName, TDownloadResume& resume, bool ranged) {
  const std::vector<std::string>& headers = Client().Headers();
  const int status = AnswerStatus(headers);
  if (ranged && status == 206) {
    const std::optional<ContentRange> range = ParseContentRange(AnswerHeader(headers, "Content-Range").value_or(""));
    // The answer fits only if its range starts at have and its total matches. For example, with
    // have=1000 and total=5000, a range with first 1000 and total 5000 is appended.
    if (!range || range->first != resume.have || range->total != resume.total) throw RangeRefused{};
    appending_ = true;
    answer_use_ = AnswerUse::kWrite;
    return;
  }
  // Both the status 200 and the text "200 OK" are required before anything is written.
  if (status != 200 || HeadersText(headers).find("200 OK") == std::string::npos) {
    answer_use_ = AnswerUse::kDiscard;
    return;
  }
  // The whole file comes again: what was held goes.
  FFileStream = platform().files.Create(FileName);
  // The new total is the client's download size when that is above 0, and -1 otherwise. The
  // validator comes from this answer.
  resume = TDownloadResume{0, Client().DownloadSize() > 0 ? Client().DownloadSize() : -1, AnswerValidator(headers)};
  answer_use_ = AnswerUse::kWrite;
}

void TqelHTTPFileDownloader::SocketMonitor() {
  // Does nothing when no download is under way or no handler is set.
  if ((!FFileStream && !continuing_) || !FOnDownloadProgress) return;
  // An answer without a declared length sends no events.
  if (Client().DownloadSize() <= 0) return;
  // Only a 206 answer continues the bytes held.
  const std::int64_t offset = AnswerStatus(Client().Headers()) == 206 ? progress_offset_ : 0;
  // For example, with offset 1000, a body of 4000 and 500 bytes received, the event carries 5000
  // and 1500.
  FOnDownloadProgress(*this, Low32(offset + Client().DownloadSize()), Low32(offset + Client().ReceivedBodySize()));
}

bool TqelHTTPFileDownloader::DownloadFileWithIE(const std::string& aSourceURL, const std::string& aTargetFile) {
  CancelDownload = false;
  const TProxySetting proxy = QuerySystemProxy(platform().proxy, UrlProtocol(aSourceURL));
  std::unique_ptr<platform::UrlFetch> fetch = platform().http.OpenUrl(
      {aSourceURL, "Microsoft Internet Explorer", proxy.Host, proxy.Port, proxy.Bypass});
  // A length of zero returns false before the target file is created.
  if (fetch->AnnouncedLength() == 0) return false;
  return FetchIntoFile(*fetch, aTargetFile);
}

bool TqelHTTPFileDownloader::FetchIntoFile(platform::UrlFetch& fetch, const std::string& aTargetFile) {
  const std::uint32_t announced = fetch.AnnouncedLength();
  std::unique_ptr<platform::OutputFile> file = platform().files.Create(aTargetFile);
  std::uint32_t total = 0;
  for (;;) {
    // The final empty read is also written, counted and reported before the loop stops.
    const std::string block = fetch.Read(kFetchBlock);
    file->Write(block);
    total += static_cast<std::uint32_t>(block.size());
    if (FOnDownloadProgress) {
      FOnDownloadProgress(*this, static_cast<std::int32_t>(announced), static_cast<std::int32_t>(total));
    }
    if (block.empty() || CancelDownload) break;
  }
  file->Close();
  // Returns true only when exactly the announced count arrived. A cancelled or short transfer
  // returns false.
  return total == announced;
}

bool TqelHTTPFileDownloader::IsFileCurrent(const std::string& SourceURL, const std::string& TargetIni,
                                           const std::string& StatusIni, const std::string& MainFileName) {
  platform::Files& files = platform().files;
  NameValueList list;
  // The old copy is deleted first, so a failed download cannot leave stale values to be read.
  if (files.FileExists(TargetIni)) files.Delete(TargetIni);
  // DownloadFile is tried only when the plain fetch returns false. If it raises, that error
  // propagates.
  if (!DownloadFileWithIE(SourceURL, TargetIni) && !DownloadFile(SourceURL, TargetIni, &list)) {
    throw Exception(
        "No available connection to the internet.  Please verify no firewalls are blocking this "
        "application and you can view web sites through your browser.");
  }
  list.LoadFromFile(files, TargetIni);
  const std::string key = FileNameWithoutDirectory(MainFileName);
  const std::string server_value = list.Values(key);
  // A download without the name returns false before the status file is read.
  if (server_value.empty()) return false;
  list.Clear();
  if (!files.FileExists(StatusIni)) return false;
  list.LoadFromFile(files, StatusIni);
  const std::string local_value = list.Values(key);
  const std::int32_t local = StrToInt(local_value);
  // Equal numbers count as current. For example, a local 7 against a server 7 gives true.
  return local >= StrToInt(server_value);
}

}  // namespace qel
