/*
 * Builds the form body of a status upload, posts it to the support server, and words the message
 * shown when that exchange fails. The body comes from StatusUploadFields, and PostStatusUpload
 * sends it on a fresh session. Callers wrap its errors with CommunicationMessage.
 */
#include "product/status_upload.h"

#include "alerts/qel_alert.h"
#include "platform/platform.h"
#include "transport/qel_http_send.h"
#include "transport/transfer_limits.h"
#include "utils/name_value_list.h"
#include "utils/url_encoding.h"

namespace qel {

std::string StatusUploadBody(const StatusUploadFields& fields) {
  // "VT EXPRESS" passes through UrlEncode, while the codes written inside the literal do not.
  return "CurrentVer=" + UrlEncode(fields.CurrentVer) + "&PastVer=" + UrlEncode(fields.PastVer) +
         "&LocalNum=" + UrlEncode(fields.LocalNum) + "&ProgCode=" + UrlEncode("VT EXPRESS") +
         "&UnionCode=KARU&ActionCode=SCRIPT_UPDATER&ContactName=" + UrlEncode(fields.ContactName) +
         "&ContactEMail=" + UrlEncode(fields.ContactEMail);
}

bool PostStatusUpload(platform::Platform& platform, const DeploymentSettings& settings, const std::string& body) {
  NameValueList reply;
  TqelHttpSend session(platform);
  session.SetUserAgent(kSupportUserAgent);
  // Limits are set before the post, so they cover this request's reply.
  session.Client().SetLimits(ReplyLimits(settings));
  session.PostURL(settings.SupportServerBaseURL + kStatusUploadPath, body, reply);
  return reply.Text().find("Got It") != std::string::npos;
}

std::string CommunicationMessage(const std::string& support_phone, const std::string& message) {
  // Parts of the message are split by "\r".
  return "Vantrell® Express updater is having trouble communicating with Quellwright Web Site to log your update "
         "status.\rPlease call Vantrell® Express Support at " +
         support_phone + ".\rThe specific error message is: " + message;
}

}  // namespace qel
