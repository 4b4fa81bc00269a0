/*
 * Sends a support alert and checks the reply. Form fields, one of them a token that EncryptString
 * makes from the validation value, are URL-encoded into a POST body. The first reply line is
 * form-decoded and decrypted with the same key, and the send counts as acknowledged only if the
 * decrypted text contains the acknowledgement text. AlertContext derives the key once and keeps
 * any failure as a message, so the cause surfaces when a send needs the key rather than at
 * construction. A qel::Exception from a send is rethrown with the application name and a firewall
 * hint in front of its message.
 */
#include "alerts/qel_alert.h"

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/platform.h"
#include "transport/qel_http_send.h"
#include "transport/transfer_limits.h"
#include "utils/text_utils.h"
#include "utils/url_encoding.h"

namespace qel {
namespace {

// Starts with a blank because it follows FAppName directly.
constexpr char kFailureText[] =
    " (a Quellwright application) cannot send a message to Quellwright Servers to pass a message about your "
    "application.  If you have a firewall, please allow this application to communicate with the internet.";

// Frees the send's HTTP session however the send ends.
class SessionGuard {
 public:
  // Holds a reference to the member rather than the pointer, so the session is released when
  // SendAlert leaves, including by an exception from SendAndCheck.
  explicit SessionGuard(std::unique_ptr<TqelHttpSend>& session) : session_(session) {}
  ~SessionGuard() { session_.reset(); }
  SessionGuard(const SessionGuard&) = delete;
  SessionGuard& operator=(const SessionGuard&) = delete;

 private:
  std::unique_ptr<TqelHttpSend>& session_;
};

}  // namespace

AlertContext::AlertContext(platform::Platform& platform, DeploymentSettings settings)
    : platform_(platform), settings_(std::move(settings)) {
  try {
    // A missing or malformed key does not stop construction; the message is kept and raised by
    // key().
    key_.emplace(DeriveCryptoKey(settings_));
  } catch (const Exception& error) {
    key_problem_ = error.Message();
  }
}

const CryptoKey& AlertContext::key() const {
  // Each call without a key raises again with the stored cause.
  if (!key_) throw Exception(key_problem_);
  return *key_;
}

TQELAlerter::TQELAlerter(const AlertContext& context) : context_(context) {}

TQELAlerter::~TQELAlerter() = default;

void TQELAlerter::SendAlert(const std::string& alert_code, const std::string& alert_sub_code,
                            const std::string& alert_data) {
  // This overload reuses the alerter's own list, cleared first so no earlier reply remains.
  FResultStrings.Clear();
  SendAlert(alert_code, alert_sub_code, alert_data, FResultStrings);
}

void TQELAlerter::SendAlert(const std::string& alert_code, const std::string& alert_sub_code,
                            const std::string& alert_data, NameValueList& resultstrings) {
  // A fresh session for each send, released by the guard below.
  FHTTPSend = std::make_unique<TqelHttpSend>(context_.platform());
  const SessionGuard guard(FHTTPSend);
  FHTTPSend->SetUserAgent(kSupportUserAgent);
  FHTTPSend->Client().SetLimits(ReplyLimits(context_.settings()));
  try {
    SendAndCheck(alert_code, alert_sub_code, alert_data, resultstrings);
  } catch (Exception& error) {
    // Changes the message on the caught object and rethrows it, so the exception's type is kept
    // and only the text grows.
    error.SetMessage(FAppName + kFailureText + "\rThe specific error message is: " + error.Message());
    throw;
  }
}

void TQELAlerter::SendAndCheck(const std::string& alert_code, const std::string& alert_sub_code,
                               const std::string& alert_data, NameValueList& resultstrings) {
  // Checked before anything is built, so a missing key or setting raises before any request goes
  // out.
  RequireAlertSettings();
  const DeploymentSettings& settings = context_.settings();
  FWorkStrings.clear();
  request_body_.clear();
  AddFormField("Local_Time", LocalTimeText());
  AddFormField("Union_Code", FUnionCode);
  AddFormField("Local_Code", FLocalcode);
  AddFormField("App_Name", FAppName);
  AddFormField("Client_Alert_Code", alert_code);
  AddFormField("Client_Alert_Sub_Code", alert_sub_code);
  AddFormField("Valid", EncryptString(context_.key(), context_.platform().clock, settings.AlertValidationValue));
  AddFormField("Client_Alert_Data", alert_data);
  // The plain name=value pairs recorded by AddFormField are held only while the body is being
  // built.
  FWorkStrings.clear();

  FHTTPSend->PostURL(settings.SupportServerBaseURL + kAlertPath, request_body_, resultstrings);
  DecryptAcknowledgement(resultstrings);
  // DecryptAcknowledgement has already replaced the reply with its decrypted lines, so the search
  // runs on the plain text.
  if (resultstrings.Text().find(settings.AlertAckText) == std::string::npos) throw Exception(kAckFailure);
}

// Missing settings would only show up later as a confusing failure (or send
// an alert that cannot be validated), so they are named before anything
// goes out. The key's cause comes from context_.key().
void TQELAlerter::RequireAlertSettings() const {
  context_.key();
  if (context_.settings().AlertValidationValue.empty()) {
    throw Exception("The alert validation value (AlertValidationValue) is not configured.");
  }
  if (context_.settings().AlertAckText.empty()) {
    throw Exception("The alert acknowledgement text (AlertAckText) is not configured.");
  }
}

void TQELAlerter::AddFormField(const std::string& Name, const std::string& Value) {
  // Fields are joined with "&". Values are URL-encoded but names are not, so names must already be
  // form-safe.
  if (!request_body_.empty()) request_body_ += '&';
  request_body_ += Name + "=" + UrlEncode(Value);
  FWorkStrings.insert(Name + "=" + Value);
}

std::string TQELAlerter::LocalTimeText() const {
  platform::Clock& clock = context_.platform().clock;
  const platform::LocalTime now = clock.Now();
  return clock.FormatShortDate(now) + " " + clock.FormatLongTime(now);
}

void TQELAlerter::DecryptAcknowledgement(NameValueList& resultstrings) const {
  try {
    if (resultstrings.Count() == 0) throw Exception("The reply is empty.");
    // Only the first reply line is used; any further lines are dropped by the Clear below.
    const std::string text = DecryptString(context_.key(), FormDecode(resultstrings[0]));
    // The list is replaced only after decryption succeeds; on failure it still holds the raw
    // reply.
    resultstrings.Clear();
    for (auto& line : SplitLines(text)) resultstrings.Add(std::move(line));
  } catch (Exception& error) {
    // Every failure in this step, including an empty reply, reports as kAckDecryptionFailure, and
    // the specific cause is not kept.
    error.SetMessage(kAckDecryptionFailure);
    throw;
  }
}

void SendSupportAlert(const AlertContext& context, const std::string& AppName, const std::string& Localcode,
                      const std::string& UnionCode, const std::string& alert_code,
                      const std::string& alert_sub_code, const std::string& alert_data,
                      NameValueList* resultstrings) {
  TQELAlerter alerter(context);
  alerter.SetAppName(AppName);
  alerter.SetLocalcode(Localcode);
  alerter.SetUnionCode(UnionCode);
  // Without a caller's list, the reply goes into the alerter's own list and is discarded with the
  // alerter.
  if (resultstrings != nullptr) {
    alerter.SendAlert(alert_code, alert_sub_code, alert_data, *resultstrings);
  } else {
    alerter.SendAlert(alert_code, alert_sub_code, alert_data);
  }
}

}  // namespace qel
