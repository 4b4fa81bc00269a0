/*
 * Checks that PosixProxySettings turns proxy variables into one proxy string and one bypass list,
 * reading them through a lookup function over a map rather than the real environment. It also
 * checks that QuerySystemProxy and curl::ProxyOption carry that string on to a host, a port and
 * the client's proxy URL. The parameterized cases fix the string format, and the two direct tests
 * cover the per-protocol choice made downstream.
 */
#include "platform/posix/posix_proxy_settings.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/curl/curl_setup.h"
#include "transport/qel_http_send.h"

namespace qel::platform {
namespace {

using Environment = std::map<std::string, std::string>;

// The lambda captures the map by value, so the settings object outlives the braced temporaries
// passed in by the direct tests. A name missing from the map gives nullopt, while a name mapped to
// "" gives an empty value.
PosixProxySettings SettingsOf(const Environment& environment) {
  return PosixProxySettings([environment](const std::string& name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  });
}

struct EnvironmentCase {
  const char* name;
  Environment environment;
  const char* proxy_server;
  const char* bypass;
};

class PosixProxySettingsTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(PosixProxySettingsTest, AssemblesTheProxyString) {
  const EnvironmentCase& c = GetParam();
  const std::optional<SystemProxyStrings> strings = SettingsOf(c.environment).Query();
  // Every case, including an empty environment, expects a value, so nullopt fails here instead of
  // crashing on the dereferences below.
  ASSERT_TRUE(strings.has_value());
  EXPECT_EQ(strings->proxy_server, c.proxy_server);
  EXPECT_EQ(strings->proxy_bypass, c.bypass);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PosixProxySettingsTest,
    ::testing::Values(
        EnvironmentCase{"Nothing", {}, "", ""},
        EnvironmentCase{"PerProtocol",
                        {{"http_proxy", "http://p1:8080/"}, {"https_proxy", "http://p2:8443"}},
                        "http=p1:8080 https=p2:8443", ""},
        EnvironmentCase{"AllProxyIsTheDefault", {{"all_proxy", "p3:3128"}}, "p3:3128", ""},
        EnvironmentCase{"UpperCaseForms",
                        {{"HTTP_PROXY", "h:1"}, {"HTTPS_PROXY", "s:2"}, {"ALL_PROXY", "a:3"}, {"NO_PROXY", "x,y"}},
                        "http=h:1 https=s:2 a:3", "x,y"},
        EnvironmentCase{"LowerCaseWins", {{"http_proxy", "low:1"}, {"HTTP_PROXY", "up:2"}}, "http=low:1", ""},
        EnvironmentCase{"EmptyLowerCaseFallsBack", {{"http_proxy", ""}, {"HTTP_PROXY", "up:2"}}, "http=up:2", ""},
        EnvironmentCase{"CredentialsAndPathDropped",
                        {{"https_proxy", "https://user:secret@p4:3129/some/path"}}, "https=https://p4:3129", ""},
        EnvironmentCase{"MissingPortIsImplied",
                        {{"http_proxy", "http://p6/"}, {"https_proxy", "https://p7"}, {"all_proxy", "p8"}},
                        "http=p6:1080 https=https://p7:443 p8:1080", ""},
        EnvironmentCase{"HttpsProxiesKeepTheirScheme",
                        {{"http_proxy", "HTTPS://p9:8443"}, {"https_proxy", "http://p10:3128"},
                         {"all_proxy", "https://p11:3129"}},
                        "http=https://p9:8443 https=p10:3128 https://p11:3129", ""},
        EnvironmentCase{"SocksCannotServe", {{"all_proxy", "socks5://p5:1080"}}, "", ""},
        EnvironmentCase{"BypassList", {{"no_proxy", "localhost,127.0.0.1"}}, "", "localhost,127.0.0.1"}),
    [](const ::testing::TestParamInfo<EnvironmentCase>& info) { return std::string(info.param.name); });

// Only http has its own entry, so https falls back to the all_proxy default p3:3128, and its port
// comes back as the text "3128".
TEST(PosixProxySettingsTest, AssembledStringFollowsTheSystemsRules) {
  PosixProxySettings settings = SettingsOf({{"http_proxy", "http://p1:8080"}, {"all_proxy", "p3:3128"}});
  EXPECT_EQ(QuerySystemProxy(settings, "http").Host, "p1");
  EXPECT_EQ(QuerySystemProxy(settings, "https").Host, "p3");
  EXPECT_EQ(QuerySystemProxy(settings, "https").Port, "3128");
}

TEST(PosixProxySettingsTest, ProxySchemeReachesTheClientThroughTheSystemsRules) {
  // The client's proxy URL for each protocol, as the session sets it.
  const auto proxy_url = [](PosixProxySettings& settings, const std::string& protocol) {
    const TProxySetting setting = QuerySystemProxy(settings, protocol);
    return curl::ProxyOption(setting.Host, setting.Port);
  };
  PosixProxySettings per_protocol =
      SettingsOf({{"http_proxy", "http://p1:8080"}, {"https_proxy", "https://user@p2:8443/"}});
  EXPECT_EQ(proxy_url(per_protocol, "http"), "http://p1:8080");
  EXPECT_EQ(proxy_url(per_protocol, "https"), "https://p2:8443");
  PosixProxySettings all = SettingsOf({{"all_proxy", "https://p3"}});
  EXPECT_EQ(proxy_url(all, "http"), "https://p3:443");
}

}  // namespace
}  // namespace qel::platform
