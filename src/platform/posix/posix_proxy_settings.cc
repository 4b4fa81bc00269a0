/*
 * Answers the system proxy by handing ProxyFromVariables a name-to-value lookup. The default
 * constructor binds that lookup to the live process environment, and the other constructor takes
 * any lookup a caller supplies.
 */
#include "platform/posix/posix_proxy_settings.h"

#include <cstdlib>
#include <utility>

namespace qel::platform {
namespace {

std::optional<std::string> ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable gives nullopt, which is not the same as a variable set to an empty string.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

}  // namespace

PosixProxySettings::PosixProxySettings() : PosixProxySettings(&ProcessEnvironment) {}

PosixProxySettings::PosixProxySettings(Environment environment) : environment_(std::move(environment)) {}

std::optional<SystemProxyStrings> PosixProxySettings::Query() { return ProxyFromVariables(environment_); }

}  // namespace qel::platform
