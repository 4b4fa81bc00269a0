// The system proxy string: fuzzed proxy variables become a proxy string and the parser, and a fuzzed string goes
// to the parser directly. Nothing raises; a list without quotes splits into
// the runs between its separators; a plain "host:port" proxy for http comes
// out as that host and port; the bypass list keeps its entries.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/formats/proxy_variables.h"
#include "transport/proxy_string.h"
#include "transport/qel_http_send.h"
#include "utils/text_utils.h"

namespace {

bool IsSeparator(char c) { return c == ',' || (c != '\0' && static_cast<unsigned char>(c) <= ' '); }

// The non-empty runs between separators, up to the first NUL.
std::vector<std::string> Runs(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> runs;
  std::string run;
  for (const char c : text) {
    if (!IsSeparator(c)) {
      run += c;
    } else if (!run.empty()) {
      runs.push_back(run);
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(run);
  return runs;
}

void CheckSplit(std::string_view text) {
  std::vector<std::string> entries = qel::SplitDelimitedList(text);
  if (text.find('"') != std::string_view::npos) return;
  std::erase(entries, std::string());
  if (entries != Runs(text)) std::abort();
}

bool IsPlainHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// "host:port", optionally after "http://" and before "/": the host and the port.
std::optional<std::pair<std::string, std::string>> PlainProxy(std::string_view value) {
  if (qel::StartsWithIgnoreCase(value, "http://")) value.remove_prefix(7);
  if (value.ends_with('/')) value.remove_suffix(1);
  const std::size_t colon = value.find(':');
  if (colon == 0 || colon == std::string_view::npos) return std::nullopt;
  const std::string_view host = value.substr(0, colon);
  const std::string_view port = value.substr(colon + 1);
  for (const char c : host) {
    if (!IsPlainHostChar(c)) return std::nullopt;
  }
  if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::make_pair(std::string(host), std::string(port));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  std::map<std::string, std::string> environment;
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "https_proxy", "all_proxy", "no_proxy", "NO_PROXY"}) {
    if (input.ConsumeBool()) environment[name] = input.ConsumeRandomLengthString(64);
  }
  const std::string raw = input.ConsumeRemainingBytesAsString();

  const qel::platform::SystemProxyStrings strings =
      qel::platform::ProxyFromVariables([&environment](const std::string& name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end()) return std::nullopt;
        return found->second;
      });
  CheckSplit(strings.proxy_server);
  const qel::TProxySetting http = qel::ParseSystemProxy("http", strings);
  qel::ParseSystemProxy("HTTPS", strings);
  if (http.Bypass != qel::ReplaceAll(strings.proxy_bypass, " ", ",")) std::abort();
  const auto http_variable = environment.find("http_proxy");
  if (http_variable != environment.end()) {
    if (const auto plain = PlainProxy(http_variable->second)) {
      if (http.Host != plain->first || http.Port != plain->second) std::abort();
    }
  }

  CheckSplit(raw);
  qel::ParseSystemProxy("", qel::platform::SystemProxyStrings{raw, raw});
  return 0;
}
