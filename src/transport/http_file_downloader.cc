#include "transport/http_file_downloader.h"

#include "transport/path_parts.h"
#include "utils/whole_number.h"

namespace qel {
namespace {

constexpr std::size_t kFetchBlock = 2048;

std::string HeadersText(const std::vector<std::string>& headers) {
  std::string text;
  for (const std::string& line : headers) text.append(line).append("\r\n");
  return text;
}

// The low 32 bits, as the progress event carries lengths.
std::int32_t Low32(std::int64_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

}  // namespace

TqelHTTPFileDownloader::TqelHTTPFileDownloader(platform::Platform& platform) : TqelHttpSend(platform) {
  Client().SetOnMonitor([this] { SocketMonitor(); });
}

TqelHTTPFileDownloader::~TqelHTTPFileDownloader() = default;

bool TqelHTTPFileDownloader::DownloadFile(const std::string& URL, const std::string& FileName,
                                          NameValueList* /*ResultData*/) {
  bool DeleteOnFail = false;
  SetDoTimeOuts(false);
  Clear();
  FFileStream = platform().files.Create(FileName);
  // The body goes to the file as it arrives, so no download is held in
  // memory whole.
  Client().SetBodySink([this](std::string_view block) { FFileStream->Write(block); });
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
      if (headers.find("200 OK") == std::string::npos) {
        throw Exception("Unable to get file at location: \"" + URL + "\"\r" + headers);
      }
    }
    FFileStream->Close();
  } catch (Exception& error) {
    DeleteOnFail = true;
    if (error.Message().find("10060") != std::string::npos) {
      error.SetMessage(
          "No connection to internet.  A firewall may be preventing connection to the internet from "
          "this application.");
    }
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

void TqelHTTPFileDownloader::SocketMonitor() {
  if (!FFileStream || !FOnDownloadProgress) return;
  if (Client().DownloadSize() <= 0) return;
  FOnDownloadProgress(*this, Low32(Client().DownloadSize()), Low32(Client().ReceivedBodySize()));
}

bool TqelHTTPFileDownloader::DownloadFileWithIE(const std::string& aSourceURL, const std::string& aTargetFile) {
  CancelDownload = false;
  const TProxySetting proxy = QuerySystemProxy(platform().proxy, UrlProtocol(aSourceURL));
  std::unique_ptr<platform::UrlFetch> fetch = platform().http.OpenUrl(
      {aSourceURL, "Microsoft Internet Explorer", proxy.Host, proxy.Port, proxy.Bypass});
  if (fetch->AnnouncedLength() == 0) return false;
  return FetchIntoFile(*fetch, aTargetFile);
}

bool TqelHTTPFileDownloader::FetchIntoFile(platform::UrlFetch& fetch, const std::string& aTargetFile) {
  const std::uint32_t announced = fetch.AnnouncedLength();
  std::unique_ptr<platform::OutputFile> file = platform().files.Create(aTargetFile);
  std::uint32_t total = 0;
  for (;;) {
    const std::string block = fetch.Read(kFetchBlock);
    file->Write(block);
    total += static_cast<std::uint32_t>(block.size());
    if (FOnDownloadProgress) {
      FOnDownloadProgress(*this, static_cast<std::int32_t>(announced), static_cast<std::int32_t>(total));
    }
    if (block.empty() || CancelDownload) break;
  }
  file->Close();
  return total == announced;
}

bool TqelHTTPFileDownloader::IsFileCurrent(const std::string& SourceURL, const std::string& TargetIni,
                                           const std::string& StatusIni, const std::string& MainFileName) {
  platform::Files& files = platform().files;
  NameValueList list;
  if (files.FileExists(TargetIni)) files.Delete(TargetIni);
  if (!DownloadFileWithIE(SourceURL, TargetIni) && !DownloadFile(SourceURL, TargetIni, &list)) {
    throw Exception(
        "No available connection to the internet.  Please verify no firewalls are blocking this "
        "application and you can view web sites through your browser.");
  }
  list.LoadFromFile(files, TargetIni);
  const std::string key = FileNameWithoutDirectory(MainFileName);
  const std::string server_value = list.Values(key);
  if (server_value.empty()) return false;
  list.Clear();
  if (!files.FileExists(StatusIni)) return false;
  list.LoadFromFile(files, StatusIni);
  const std::string local_value = list.Values(key);
  const std::int32_t local = StrToInt(local_value);
  return local >= StrToInt(server_value);
}

}  // namespace qel
