#pragma once

#include <optional>

#include "platform/proxy_settings.h"

namespace qel::testing {

// System proxy settings held in memory; counts the queries.
class FakeProxySettings : public platform::ProxySettings {
 public:
  FakeProxySettings() = default;

  void Set(std::string proxy_server, std::string proxy_bypass = {}) {
    strings_ = platform::SystemProxyStrings{std::move(proxy_server), std::move(proxy_bypass)};
  }
  // Makes the settings unreadable.
  void SetUnavailable() { strings_.reset(); }

  std::optional<platform::SystemProxyStrings> Query() override {
    ++queries_;
    return strings_;
  }

  int queries() const { return queries_; }

 private:
  std::optional<platform::SystemProxyStrings> strings_ = platform::SystemProxyStrings{};
  int queries_ = 0;
};

}  // namespace qel::testing
