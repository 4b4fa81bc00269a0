#include <gtest/gtest.h>

#include "transport/proxy_string.h"
#include "transport/qel_http_send.h"

namespace qel {
namespace {

struct ProxyCase {
  const char* proxy_server;
  const char* protocol;
  const char* host;
  const char* port;
};

class ParseSystemProxyTest : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ParseSystemProxyTest, PicksTheProtocolsProxy) {
  const ProxyCase& c = GetParam();
  const TProxySetting setting = ParseSystemProxy(c.protocol, {c.proxy_server, ""});
  EXPECT_EQ(setting.Host, c.host);
  EXPECT_EQ(setting.Port, c.port);
  EXPECT_EQ(setting.ResultCode, 0);
  EXPECT_FALSE(setting.Autodetected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseSystemProxyTest,
    ::testing::Values(
        ProxyCase{"http=p1:8080 https=p2:8443", "https", "p2", "8443"},
        ProxyCase{"http=p1:8080 https=p2:8443", "http", "p1", "8080"},
        ProxyCase{"p3:3128", "http", "p3", "3128"},
        ProxyCase{"p3:3128", "https", "p3", "3128"},
        ProxyCase{"ftp=p4:21", "http", "", ""},
        ProxyCase{"p5", "http", "p5", "p5"},
        // An empty entry for the protocol falls back on the default...
        ProxyCase{"p6:81,http=", "http", "p6", "81"},
        // ...but the walk stops there, before a default that comes later.
        ProxyCase{"http=,p6:81", "http", "", ""},
        // Semicolons separate nothing.
        ProxyCase{"http=a:1;https=b:2", "http", "a", "1;https=b:2"},
        ProxyCase{"http=a:1;https=b:2", "https", "", ""},
        // The protocol is matched ignoring case, the first entry wins.
        ProxyCase{"HTTP=p1:1 http=p2:2", "http", "p1", "1"},
        ProxyCase{"http=p1:1", "HTTP", "p1", "1"},
        // A later default replaces an earlier one.
        ProxyCase{"d1:1 d2:2", "http", "d2", "2"},
        // Tabs and line breaks end entries; commas separate too.
        ProxyCase{"ftp=x:1\thttp=p7:7", "http", "p7", "7"},
        ProxyCase{"ftp=x:1,\r\nhttps=p8:8", "https", "p8", "8"},
        // A quoted entry may hold a comma.
        ProxyCase{"\"http=p9:9,x\"", "http", "p9", "9,x"},
        // No protocol means http.
        ProxyCase{"https=s:1 http=h:2", "", "h", "2"},
        ProxyCase{"", "http", "", ""}));

TEST(ParseSystemProxyTest, BypassHasCommasForSpacesWhetherOrNotAProxyApplies) {
  EXPECT_EQ(ParseSystemProxy("http", {"p:1", "localhost *.local <local>"}).Bypass, "localhost,*.local,<local>");
  EXPECT_EQ(ParseSystemProxy("http", {"ftp=p:1", "a b"}).Bypass, "a,b");
}

TEST(SplitDelimitedListTest, SplitsAsTheSystemsListsDo) {
  using List = std::vector<std::string>;
  EXPECT_EQ(SplitDelimitedList("a,b"), (List{"a", "b"}));
  EXPECT_EQ(SplitDelimitedList("  a ,  b  "), (List{"a", "b"}));
  EXPECT_EQ(SplitDelimitedList("a,,b"), (List{"a", "", "b"}));
  EXPECT_EQ(SplitDelimitedList("a,"), (List{"a", ""}));
  EXPECT_EQ(SplitDelimitedList("\"a,b\",c"), (List{"a,b", "c"}));
  EXPECT_EQ(SplitDelimitedList("\"say \"\"hi\"\"\""), (List{"say \"hi\""}));
  EXPECT_EQ(SplitDelimitedList(""), List{});
}

}  // namespace
}  // namespace qel
