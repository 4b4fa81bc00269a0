// The request helpers of TqelHttpSend: one whole request each.

#include "platform/ansi_code_page.h"
#include "platform/files.h"
#include "transport/multipart_body.h"
#include "transport/path_parts.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

// Written only when a stream's position is 0.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Text becomes bytes in the system's ANSI code page.
std::string ToAnsi(const std::string& text) { return platform::AnsiFromUtf8(text); }

}  // namespace

bool TqelHttpSend::PostURL(const std::string& URL, const std::string& URLData,
                           platform::MemoryStream& Data) {
  // The form data is written at the document's current position, so the body sent is whatever the
  // document holds by then.
  client_->Document().Write(ToAnsi(URLData));
  client_->SetMimeType("application/x-www-form-urlencoded");
  bool result = false;
  try {
    result = HTTPMethod("POST", URL);
  } catch (const Exception& error) {
    // A qel::Exception is swallowed only when the flag is set and its message holds the reset
    // text; any other one is raised again unchanged.
    if (!FIgnoreConnectionReset || error.Message().find("Connection reset by peer") == std::string::npos) {
      throw;
    }
    // The document then holds whatever arrived before the reset, and that is what Data receives.
    result = true;
  }
  if (result) Data.Write(client_->Document().Bytes());
  return result;
}

bool TqelHttpSend::PostURL(const std::string& URL, const std::string& URLData, NameValueList& DataStrings) {
  platform::MemoryStream answer;
  // Going through the stream overload keeps the connection-reset rule; a fresh stream means the
  // lines come from the answer alone.
  const bool result = PostURL(URL, URLData, answer);
  if (result) DataStrings.SetText(answer.Bytes());
  return result;
}

bool TqelHttpSend::PostFile(const std::string& URL, const std::string& FieldName,
                            const std::string& FileName, std::string_view Data, NameValueList& ResultData) {
  // An empty map makes the body just the file part, framed by the same boundary.
  return PostFile(URL, FieldName, FileName, std::map<std::string, std::string>{}, Data, ResultData);
}

bool TqelHttpSend::PostFile(const std::string& URL, const std::string& FieldName,
                            const std::string& FileName, const std::map<std::string, std::string>& Data,
                            std::string_view FileData, NameValueList& ResultData) {
  // Each call gets a new random boundary, and the body and the content type in SendMultipart use
  // this same value.
  const std::string boundary = RandomMultipartBoundary(kOwnBodyBoundaryLimit);
  platform::MemoryStream& document = client_->Document();
  // A std::map iterates in key order, so the text parts go out sorted by name, not in insertion
  // order.
  for (const auto& [name, value] : Data) {
    document.Write(MultipartTextPart(boundary, ToAnsi(name), ToAnsi(value)));
  }
  // Only the announced name loses its directory; the file's bytes are FileData exactly as given,
  // not passed through ToAnsi.
  document.Write(MultipartFileHeader(boundary, ToAnsi(FieldName), ToAnsi(FileNameWithoutDirectory(FileName))));
  // Reserving the final size first lets a large file be appended without growing the buffer
  // repeatedly.
  document.Reserve(document.Size() + FileData.size());
  document.Write(FileData);
  // The closing boundary must come last, after the file bytes.
  document.Write(MultipartClosing(boundary));
  return SendMultipart(URL, boundary, ResultData);
}

bool TqelHttpSend::SendMultipart(const std::string& URL, const std::string& Boundary,
                                 NameValueList& ResultData) {
  client_->SetMimeType("multipart/form-data; boundary=" + Boundary);
  const bool result = HTTPMethod("POST", URL);
  // On false ResultData is left untouched.
  if (result) ResultData.SetText(client_->Document().Bytes());
  return result;
}

bool TqelHttpSend::PostFile(const std::string& URL, const std::string& FieldName,
                            const std::string& FileName, NameValueList& ResultData, std::string& ErrMsg) {
  // The whole file is read into memory and closed before anything is sent.
  std::unique_ptr<platform::InputFile> file = platform_.files.Open(FileName);
  const std::string bytes = file->ReadAt(0, static_cast<std::size_t>(file->Size()));
  file.reset();
  // The one-shot upload runs on a plain client of its own: no proxy, no
  // events, and a socket failure gives false rather than raising.
  std::unique_ptr<platform::HttpClient> uploader = platform_.http.Create();
  const std::string boundary = RandomMultipartBoundary(kOneShotBoundaryLimit);
  platform::MemoryStream& document = uploader->Document();
  // Unlike the other overloads, this one announces FileName with its directory.
  document.Write(MultipartFileHeader(boundary, ToAnsi(FieldName), ToAnsi(FileName)));
  document.Write(bytes);
  document.Write(MultipartClosing(boundary));
  uploader->SetMimeType("multipart/form-data; boundary=" + boundary);
  try {
    // Called on the uploader directly, not through HTTPMethod, so there is no Windows 95/98/ME
    // check, no connection count and no system proxy.
    const bool result = uploader->HTTPMethod("POST", URL);
    if (result) ResultData.SetText(uploader->Document().Bytes());
    return result;
  } catch (const platform::EHttpSocketError& error) {
    // Only EHttpSocketError is caught; any other exception leaves this method.
    ErrMsg = error.Message();
    return false;
  }
}

bool TqelHttpSend::GetText(const std::string& URL, NameValueList& Datastrings) {
  const bool result = HTTPMethod("GET", URL);
  if (result) Datastrings.SetText(client_->Document().Bytes());
  return result;
}

bool TqelHttpSend::GetBinary(const std::string& URL, platform::MemoryStream& Response) {
  const bool result = HTTPMethod("GET", URL);
  if (result) {
    // Writing from 0 does not truncate: a 10-byte stream given a 4-byte body keeps its bytes 4 to
    // 9.
    Response.Seek(0);
    Response.Write(client_->Document().Bytes());
  }
  return result;
}

bool TqelHttpSend::GetFile(const std::string& URL, const std::string& FileLocation) {
  // The file is created before the request, so it exists even when the request fails.
  std::unique_ptr<platform::OutputFile> file = platform_.files.Create(FileLocation);
  const bool result = HTTPMethod("GET", URL);
  if (result) file->Write(client_->Document().Bytes());
  // Close is reached only when HTTPMethod returns; when it raises, the file object is released by
  // its unique_ptr.
  file->Close();
  return result;
}

void TqelHttpSend::ConvertToAnsiandStuffInStream(platform::MemoryStream& TargetStream,
                                                 const std::string& aString) {
  // The position decides, not the size: text written into the middle of a stream never gets the
  // mark.
  if (TargetStream.Position() == 0) TargetStream.Write(kUtf8ByteOrderMark);
  // Through the ANSI code page and back: what the page lacks is replaced,
  // and the stream gets UTF-8.
  TargetStream.Write(platform::Utf8FromAnsi(ToAnsi(aString)));
}

}  // namespace qel
