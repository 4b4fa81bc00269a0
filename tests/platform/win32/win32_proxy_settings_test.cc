#include "platform/win32/win32_proxy_settings.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"

#include <wininet.h>

namespace qel::platform {
namespace {

// Sets the LAN connection's flags and proxy server string.
bool SetProxy(DWORD flags, const std::wstring& server) {
  INTERNET_PER_CONN_OPTIONW options[2]{};
  options[0].dwOption = INTERNET_PER_CONN_FLAGS;
  options[0].Value.dwValue = flags;
  options[1].dwOption = INTERNET_PER_CONN_PROXY_SERVER;
  options[1].Value.pszValue = const_cast<wchar_t*>(server.c_str());
  INTERNET_PER_CONN_OPTION_LISTW list{};
  list.dwSize = sizeof list;
  list.dwOptionCount = 2;
  list.pOptions = options;
  return ::InternetSetOptionW(nullptr, INTERNET_OPTION_PER_CONNECTION_OPTION, &list, sizeof list) != 0;
}

// Changes the user's Internet settings and puts them back afterwards.
//
// Only what Wine keeps is tested: it stores a single proxy for all
// protocols, but mangles per-protocol lists ("http=a:1 https=b:2") and
// drops the bypass list. The rules for those strings are tested with the
// logic, on strings given to it.
class Win32ProxySettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::optional<SystemProxyStrings> before = settings_.Query();
    ASSERT_TRUE(before.has_value());
    saved_server_ = before->proxy_server;
  }
  void TearDown() override {
    SetProxy(saved_server_.empty() ? PROXY_TYPE_DIRECT : PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY,
             WideFromUtf8(saved_server_));
  }

  Win32ProxySettings settings_;
  std::string saved_server_;
};

TEST_F(Win32ProxySettingsTest, ReadsTheProxyOfTheLanConnectionWhenItIsOn) {
  ASSERT_TRUE(SetProxy(PROXY_TYPE_DIRECT | PROXY_TYPE_PROXY, L"proxy.test:3128"));
  std::optional<SystemProxyStrings> strings = settings_.Query();
  ASSERT_TRUE(strings.has_value());
  EXPECT_EQ(strings->proxy_server, "proxy.test:3128");

  ASSERT_TRUE(SetProxy(PROXY_TYPE_DIRECT, L"proxy.test:3128"));
  strings = settings_.Query();
  ASSERT_TRUE(strings.has_value());
  EXPECT_EQ(strings->proxy_server, "") << "switched off, the stored proxy does not apply";
}

}  // namespace
}  // namespace qel::platform
