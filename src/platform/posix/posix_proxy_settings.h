#pragma once

#include <optional>
#include <string>

#include "platform/formats/proxy_variables.h"
#include "platform/proxy_settings.h"

namespace qel::platform {

// The system proxy from the process environment's proxy variables
// (formats/proxy_variables.h).
class PosixProxySettings : public ProxySettings {
 public:
  using Environment = ProxyVariables;

  // Reads the process environment.
  PosixProxySettings();
  explicit PosixProxySettings(Environment environment);

  // Always answers (an empty proxy string when nothing is set).
  std::optional<SystemProxyStrings> Query() override;

 private:
  Environment environment_;
};

}  // namespace qel::platform
