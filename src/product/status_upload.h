#pragma once

#include <string>

#include "utils/deployment_settings.h"

namespace qel {

namespace platform {
struct Platform;
}

// Where the status upload goes, after SupportServerBaseURL.
inline constexpr char kStatusUploadPath[] = "/scripts/qelisapi.dll/runningupload";

// The values of one status upload.
struct StatusUploadFields {
  std::string CurrentVer;
  std::string PastVer;
  std::string LocalNum;
  std::string ContactName;
  std::string ContactEMail;
};

// The form body: CurrentVer, PastVer, LocalNum, ProgCode ("VT EXPRESS"),
// UnionCode ("KARU"), ActionCode ("SCRIPT_UPDATER"), ContactName and
// ContactEMail, in this order, joined by "&"; every value form-encoded but
// the two fixed codes.
std::string StatusUploadBody(const StatusUploadFields& fields);

// Posts `body` to SupportServerBaseURL + kStatusUploadPath on a session of
// its own with the support user agent. True when the reply holds "Got It"
// (compared with case); the HTTP status is not looked at. Raises the
// session's error when the request cannot be made or passes
// RequestDeadlineMs (socket error 10060), and platform::EResponseTooLarge
// for a reply over MaxReplyBytes, which is not kept.
bool PostStatusUpload(platform::Platform& platform, const DeploymentSettings& settings, const std::string& body);

// The message of an error met while telling the support server about the
// update: the explanation with the support telephone number, then
// "The specific error message is: " and `message`.
std::string CommunicationMessage(const std::string& support_phone, const std::string& message);

}  // namespace qel
