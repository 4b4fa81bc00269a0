/*
 * Tests Win32SystemInfo's platform report and its reading of policy integers from machine registry
 * keys. Win32PolicyTest makes its own key under HKEY_LOCAL_MACHINE, or skips when the user may
 * not. It writes values of several types there, and TearDown deletes the whole key.
 */
#include "platform/win32/win32_system_info.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"

namespace qel::platform {
namespace {

using ::testing::StartsWith;
using ::testing::ThrowsMessage;

TEST(Win32SystemInfoTest, ReportsAnNtSystemOfTheElevationEra) {
  Win32SystemInfo system;
  EXPECT_EQ(system.PlatformId(), kPlatformWin32NT);
  EXPECT_GE(system.MajorVersion(), 6);
}

TEST(Win32SystemInfoTest, AKeyThatCannotBeOpenedGivesNothing) {
  Win32SystemInfo system;
  EXPECT_EQ(system.ReadPolicyInteger("SOFTWARE\\QelNoSuchVendor\\Policies\\System", "EnableLUA"), std::nullopt);
}

// A machine key of its own for the test, removed afterwards.
class Win32PolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the key's name keeps test runs that happen at the same time from sharing a
    // key.
    key_ = "SOFTWARE\\QelPlatformTests" + std::to_string(::GetCurrentProcessId());
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, WideFromUtf8(key_).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                          &handle_, nullptr) != ERROR_SUCCESS) {
      GTEST_SKIP() << "this user may not write machine keys";
    }
  }
  void TearDown() override {
    // When SetUp skipped, no key was made, so there is nothing to close or delete.
    if (handle_ == nullptr) return;
    ::RegCloseKey(handle_);
    ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, WideFromUtf8(key_).c_str());
  }
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(::RegSetValueExW(handle_, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
  }

  std::string key_;
  HKEY handle_ = nullptr;
  Win32SystemInfo system_;
};

TEST_F(Win32PolicyTest, ReadsA32BitIntegerAndRaisesForAnythingElse) {
  const DWORD one = 1;
  const DWORD all_bits = 0xFFFFFFFF;
  const unsigned long long wide = 1;
  Set(L"EnableLUA", REG_DWORD, &one, sizeof one);
  Set(L"AllBits", REG_DWORD, &all_bits, sizeof all_bits);
  // The REG_SZ data includes its closing zero: two wide characters for "1".
  Set(L"Text", REG_SZ, L"1", 2 * sizeof(wchar_t));
  Set(L"Wide", REG_QWORD, &wide, sizeof wide);

  EXPECT_EQ(system_.ReadPolicyInteger(key_, "EnableLUA"), 1);
  // All 32 bits set reads back as -1, a signed 32-bit value.
  EXPECT_EQ(system_.ReadPolicyInteger(key_, "AllBits"), -1);
  // A string, a 64-bit value and an absent value each raise. A key that cannot be opened gives
  // nothing instead.
  for (const char* value : {"Text", "Wide", "Missing"}) {
    EXPECT_THAT([&] { system_.ReadPolicyInteger(key_, value); },
                ThrowsMessage<Exception>(
                    StartsWith("Cannot read the registry value " + std::string(value) + " of " + key_ + ": ")))
        << value;
  }
}


}  // namespace
}  // namespace qel::platform
