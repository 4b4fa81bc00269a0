#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "alerts/alert_token.h"
#include "utils/deployment_settings.h"
#include "utils/name_value_list.h"

namespace qel {

namespace platform {
struct Platform;
}

class TqelHttpSend;

// The user agent every support-server post carries, plus signs as written.
inline constexpr char kSupportUserAgent[] = "Mozilla/4.0+(compatible;+MSIE+6.0;+Windows+NT+5.1;+SV1)";
// Where alerts go, after SupportServerBaseURL.
inline constexpr char kAlertPath[] = "/scripts/qelisapi.dll/alert";

// Cause texts of a failed send.
inline constexpr char kAckDecryptionFailure[] = "Acknowledgement (decryption) failure from host.";
inline constexpr char kAckFailure[] = "Acknowledgement failure from host.";

// Everything an alert needs besides its texts, made once at start-up: the
// platform (clock and HTTP client), the deployment settings and the alert
// key derived from them. A key that cannot be derived does not stop the
// program: the cause is kept and every send fails with it. The context
// keeps a copy of the settings; `platform` must outlive it.
class AlertContext {
 public:
  // Never raises.
  AlertContext(platform::Platform& platform, DeploymentSettings settings);

  platform::Platform& platform() const { return platform_; }
  const DeploymentSettings& settings() const { return settings_; }
  // The alert key. Raises qel::Exception with the cause when it could not
  // be derived (the cause never quotes a secret).
  const CryptoKey& key() const;

 private:
  platform::Platform& platform_;
  DeploymentSettings settings_;
  std::optional<CryptoKey> key_;
  std::string key_problem_;
};

// Sends alerts to the support server: one form POST per SendAlert with the
// local time, the three texts of the alerter, the alert code, sub-code and
// data, and a fresh validation token; the server's encrypted
// acknowledgement must contain AlertAckText. Each send makes and frees its
// own HTTP session, whose reply is bounded by MaxReplyBytes and whose
// whole request by RequestDeadlineMs. The context must outlive the alerter.
class TQELAlerter {
 public:
  // `create`: the three texts empty, both lists empty, no HTTP session.
  explicit TQELAlerter(const AlertContext& context);
  // `Destroy`.
  ~TQELAlerter();
  TQELAlerter(const TQELAlerter&) = delete;
  TQELAlerter& operator=(const TQELAlerter&) = delete;

  const std::string& UnionCode() const { return FUnionCode; }
  void SetUnionCode(std::string value) { FUnionCode = std::move(value); }
  const std::string& Localcode() const { return FLocalcode; }
  void SetLocalcode(std::string value) { FLocalcode = std::move(value); }
  const std::string& AppName() const { return FAppName; }
  void SetAppName(std::string value) { FAppName = std::move(value); }

  // Empties the alerter's own result list and sends with it.
  void SendAlert(const std::string& alert_code, const std::string& alert_sub_code,
                 const std::string& alert_data);
  // Sends one alert. On success `resultstrings` holds the lines of the
  // decrypted acknowledgement. It is not emptied first: when the request
  // fails it keeps what it held; when the reply arrives but cannot be
  // accepted it holds the reply's lines (or what decryption left).
  //
  // Every failure raises qel::Exception whose message is AppName, then
  // " (a Quellwright application) cannot send a message to Quellwright
  // Servers to pass a message about your application.  If you have a
  // firewall, please allow this application to communicate with the
  // internet.", "\r", "The specific error message is: " and the cause: the
  // HTTP session's socket error text (10060 when the deadline passed), the
  // client's text for a reply over MaxReplyBytes (which is not kept),
  // kAckDecryptionFailure (no reply line,
  // a bad escape, a token that cannot be decrypted), kAckFailure (the
  // decrypted text lacks AlertAckText, compared with case), or a missing
  // alert setting (the key, AlertValidationValue, AlertAckText). The
  // alerter stays usable.
  void SendAlert(const std::string& alert_code, const std::string& alert_sub_code,
                 const std::string& alert_data, NameValueList& resultstrings);

  // The acknowledgement of the last three-argument send.
  const NameValueList& ResultStrings() const { return FResultStrings; }

 private:
  void SendAndCheck(const std::string& alert_code, const std::string& alert_sub_code,
                    const std::string& alert_data, NameValueList& resultstrings);
  void AddFormField(const std::string& Name, const std::string& Value);
  std::string LocalTimeText() const;
  void DecryptAcknowledgement(NameValueList& resultstrings) const;
  void RequireAlertSettings() const;

  const AlertContext& context_;
  std::string FAppName;
  std::string FLocalcode;
  std::string FUnionCode;
  std::unique_ptr<TqelHttpSend> FHTTPSend;
  NameValueList FResultStrings;
  // One "name=value" line per field of the body being built, values not
  // encoded, kept sorted.
  std::multiset<std::string> FWorkStrings;
  std::string request_body_;
};

// Sends one alert with a temporary alerter that has the three texts; into
// `resultstrings` when given (the caller keeps ownership), else into the
// alerter's own list. Raises the alerter's error unchanged.
void SendSupportAlert(const AlertContext& context, const std::string& AppName, const std::string& Localcode,
                      const std::string& UnionCode, const std::string& alert_code,
                      const std::string& alert_sub_code, const std::string& alert_data,
                      NameValueList* resultstrings = nullptr);

}  // namespace qel
