#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http_client.h"
#include "platform/memory_stream.h"
#include "platform/platform.h"
#include "platform/proxy_settings.h"
#include "utils/name_value_list.h"

namespace qel {

// The proxy that the system's settings name for one protocol.
struct TProxySetting {
  std::string Host;  // empty when no proxy applies
  std::string Port;  // empty when no proxy applies
  // The system's bypass list with every space replaced by a comma.
  std::string Bypass;
  std::int32_t ResultCode = 0;
  bool Autodetected = false;
};

// Picks the proxy for `protocol` (empty: "http") out of the system's proxy
// server string: entries are separated by blanks, commas and control
// characters (a double-quoted entry may hold a comma); the first entry
// "<protocol>=proxy" (protocol ignoring case) wins, else the last entry
// without "=". "host:port" splits at the first ":"; a proxy without ":" is
// both host and port. Pure; never raises.
TProxySetting ParseSystemProxy(std::string_view protocol,
                               const platform::SystemProxyStrings& strings);

// The system's proxy for `Protocol`; the empty setting when the settings
// cannot be read. Never raises.
TProxySetting QuerySystemProxy(platform::ProxySettings& settings, const std::string& Protocol);

// The HTTP session: a platform HTTP client that applies the system proxy of
// each request's protocol, raises every socket failure as
// platform::EHttpSocketError and reports connect, close and socket errors
// through three events. One request at a time, on the caller's thread.
// The platform passed in must outlive the session.
class TqelHttpSend {
 public:
  // Sender is always the session; value is the text of the socket's report.
  using TConnectEvent = std::function<void(TqelHttpSend& Sender, const std::string& value)>;
  using TCloseSocketEvent = std::function<void(TqelHttpSend& Sender, const std::string& value)>;
  using TSocketError = std::function<void(TqelHttpSend& Sender, const std::string& value)>;

  // Creates the client with its defaults, routes its socket reports to
  // SocketStatus and makes it raise on socket failures.
  explicit TqelHttpSend(platform::Platform& platform);
  virtual ~TqelHttpSend();
  TqelHttpSend(const TqelHttpSend&) = delete;
  TqelHttpSend& operator=(const TqelHttpSend&) = delete;

  // One request through the client after applying the system proxy of the
  // URL's protocol (looked up again only when the protocol differs, case
  // sensitively, from the last one). Result and failures are the client's:
  // true whatever the HTTP status; socket failures raise EHttpSocketError.
  // On the Windows 95/98/ME family raises qel::Exception "This feature is
  // not allowed in Windows 95, 98 or ME.  You must use a web browser to
  // connect to the internet." before anything else happens.
  virtual bool HTTPMethod(const std::string& Method, const std::string& URL);

  // The session's client: Document, Headers, MimeType, ProxyHost, ...
  platform::HttpClient& Client() { return *client_; }
  const platform::HttpClient& Client() const { return *client_; }
  void SetUserAgent(const std::string& user_agent) { client_->SetUserAgent(user_agent); }
  const std::string& UserAgent() const { return client_->UserAgent(); }
  // Empties the document and headers (MimeType back to "text/html").
  void Clear() { client_->Clear(); }
  // Closes the socket at once; see platform::HttpClient::CloseSocket.
  void CloseSocket() { client_->CloseSocket(); }

  bool Debug() const { return FDebug; }
  void SetDebug(bool value) { FDebug = value; }
  bool DoTimeOuts() const { return FDoTimeOuts; }
  void SetDoTimeOuts(bool value) { FDoTimeOuts = value; }
  bool IgnoreConnectionReset() const { return FIgnoreConnectionReset; }
  void SetIgnoreConnectionReset(bool value) { FIgnoreConnectionReset = value; }
  void SetOnConnect(TConnectEvent handler) { FOnConnect = std::move(handler); }
  void SetOnCloseSocket(TCloseSocketEvent handler) { FOnCloseSocket = std::move(handler); }
  void SetOnSocketError(TSocketError handler) { FOnSocketError = std::move(handler); }

  // Number of requests started on this session.
  std::int32_t CurrentConnectionNumber() const { return FCurrentConnectionNumber; }
  bool TryingConnection() const { return fTryingconnection; }

  // --- Request helpers. None clears the client first: use a fresh session
  // or Clear() before each. Output arguments are filled only when the
  // result is true. Socket failures raise as HTTPMethod does unless said.

  // POSTs `URLData` as "application/x-www-form-urlencoded"; the answer's
  // body is written into `Data` at its position. With IgnoreConnectionReset
  // set, a failure whose message holds "Connection reset by peer" counts as
  // success with the body received so far.
  bool PostURL(const std::string& URL, const std::string& URLData, platform::MemoryStream& Data);
  // The same; `DataStrings` receives the lines of the answer's body.
  bool PostURL(const std::string& URL, const std::string& URLData, NameValueList& DataStrings);

  // Multipart upload of `Data` as the file field `FieldName`, announced as
  // `FileName` without its directory; `ResultData` receives the answer.
  bool PostFile(const std::string& URL, const std::string& FieldName, const std::string& FileName,
                std::string_view Data, NameValueList& ResultData);
  // The same with one text part per entry of `Data`, in the map's order,
  // before the file part (taken from `FileData`).
  bool PostFile(const std::string& URL, const std::string& FieldName, const std::string& FileName,
                const std::map<std::string, std::string>& Data, std::string_view FileData,
                NameValueList& ResultData);
  // Uploads the file `FileName` from disk on a plain client of its own:
  // default user agent, no proxy, no events. That client raises nothing: a
  // socket failure simply gives false, and `ErrMsg` is left as it was (it
  // would receive the message of a raised socket error). Raises
  // qel::Exception when the file cannot be read.
  bool PostFile(const std::string& URL, const std::string& FieldName, const std::string& FileName,
                NameValueList& ResultData, std::string& ErrMsg);

  // GET; `Datastrings` receives the lines of the body.
  bool GetText(const std::string& URL, NameValueList& Datastrings);
  // GET; the body is written into `Response` from its start (bytes beyond
  // the body's length stay).
  bool GetBinary(const std::string& URL, platform::MemoryStream& Response);
  // GET into the file `FileLocation`, created or emptied first; the file
  // stays, empty or partly written, when the request fails. Raises
  // qel::Exception when the file cannot be created.
  bool GetFile(const std::string& URL, const std::string& FileLocation);

  // Writes `aString` as UTF-8 at the stream's position, preceded by the
  // UTF-8 byte-order mark when the position is 0.
  static void ConvertToAnsiandStuffInStream(platform::MemoryStream& TargetStream,
                                            const std::string& aString);

 protected:
  // Receives the client's socket reports and turns them into the events.
  virtual void SocketStatus(platform::THookSocketReason Reason, const std::string& Value);

  platform::Platform& platform() { return platform_; }

 private:
  void CheckForProxy(const std::string& Prot);
  bool SendMultipart(const std::string& URL, const std::string& Boundary, NameValueList& ResultData);

  platform::Platform& platform_;
  std::unique_ptr<platform::HttpClient> client_;

  bool fTryingconnection = false;
  std::int32_t FCurrentConnectionNumber = 0;
  std::int32_t FStartingConnectionNumber = 0;
  bool FDoTimeOuts = false;
  bool FCheckedForProxy = false;
  bool FDebug = false;
  std::string FCurrentProt;
  TConnectEvent FOnConnect;
  TSocketError FOnSocketError;
  TCloseSocketEvent FOnCloseSocket;
  bool FSocketOpened = false;
  bool FIgnoreConnectionReset = false;
};

}  // namespace qel
