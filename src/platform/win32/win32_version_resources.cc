/*
 * Reads a file's version resource. Each call loads the whole block once, then VerQueryValueW picks
 * out either the fixed part at the root "\" or one string, whose table is named by the first
 * language and code page pair in the translation list. A missing or unreadable block leaves the
 * vector empty, which ValueAt treats as not found.
 */
#include "platform/win32/win32_version_resources.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/error.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/win32_api.h"

namespace qel::platform {
namespace {

constexpr DWORD kFixedInfoSignature = 0xFEEF04BD;

// The file's whole version information block; empty when it has none.
std::vector<char> VersionBlockOf(const std::string& path) {
  std::string native = path;
  // Forward slashes become backslashes before the system sees the path.
  std::replace(native.begin(), native.end(), '/', '\\');
  const std::wstring wide = WideFromUtf8(native);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(wide.c_str(), &ignored);
  std::vector<char> block(size);
  // A size of 0 and a failed read both leave an empty block, so every later lookup answers
  // nullptr.
  if (size == 0 || !::GetFileVersionInfoW(wide.c_str(), 0, size, block.data())) block.clear();
  return block;
}

// The value at `sub_block`, with its length in bytes (or characters, for a
// string); nullptr when there is none.
const void* ValueAt(const std::vector<char>& block, const std::wstring& sub_block, UINT& length) {
  void* value = nullptr;
  length = 0;
  if (block.empty() || !::VerQueryValueW(block.data(), sub_block.c_str(), &value, &length)) return nullptr;
  return value;
}

}  // namespace

std::optional<FixedFileVersion> Win32VersionResources::ReadFixedVersion(const std::string& path) {
  const std::vector<char> block = VersionBlockOf(path);
  UINT length = 0;
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(ValueAt(block, L"\\", length));
  // The returned length must cover the whole structure before any of its fields are read.
  if (fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != kFixedInfoSignature) {
    return std::nullopt;
  }
  return FixedFileVersion{fixed->dwFileVersionMS, fixed->dwFileVersionLS};
}

std::string Win32VersionResources::ReadVersionString(const std::string& path, const std::string& key) {
  const std::vector<char> block = VersionBlockOf(path);
  UINT length = 0;
  const auto* translation = static_cast<const WORD*>(ValueAt(block, L"\\VarFileInfo\\Translation", length));
  // The entry needs at least two WORDs: the language and then the code page.
  if (translation == nullptr || length < 2 * sizeof(WORD)) throw Exception("No version information in " + path);
  wchar_t table[9];
  // Eight hex digits plus the terminating zero fill the 9 characters; language 0x0409 with code
  // page 0x04b0 gives "040904b0".
  std::swprintf(table, 9, L"%04x%04x", translation[0], translation[1]);
  const auto* value = static_cast<const wchar_t*>(
      ValueAt(block, L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + WideFromUtf8(key), length));
  // A key missing from the table gives an empty string, not an error.
  if (value == nullptr) return "";
  // The length counts the terminating zero when there is one.
  const std::wstring_view text(value, length);
  return Utf8FromWide(text.substr(0, text.find(L'\0')));
}

}  // namespace qel::platform
