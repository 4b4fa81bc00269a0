#include "platform/curl/curl_setup.h"

#include <gtest/gtest.h>

namespace qel::platform::curl {
namespace {

struct ProxyCase {
  const char* host;
  const char* port;
  const char* url;
};

class ProxyOptionTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxyOptionTest, GivesTheProxysUrl) {
  const ProxyCase& c = GetParam();
  EXPECT_EQ(ProxyOption(c.host, c.port), c.url) << c.host << " " << c.port;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyOptionTest,
    ::testing::Values(
        // No host: direct, whatever the port.
        ProxyCase{"", "8080", ""},
        // A host alone is a plain http proxy.
        ProxyCase{"p1", "8080", "http://p1:8080"},
        ProxyCase{"p1", "", "http://p1"},
        // A proxy named with its scheme, split at its first ":" and joined again.
        ProxyCase{"https", "//p2:8443", "https://p2:8443"},
        ProxyCase{"HTTPS", "//p2:8443", "https://p2:8443"},
        ProxyCase{"http", "//p3:3128", "http://p3:3128"},
        // A host that carries the scheme itself.
        ProxyCase{"https://p4", "443", "https://p4:443"},
        // No other scheme is taken as the proxy's: a socks proxy never comes of it.
        ProxyCase{"socks5", "//p5:1080", "http://socks5://p5:1080"}));

}  // namespace
}  // namespace qel::platform::curl
