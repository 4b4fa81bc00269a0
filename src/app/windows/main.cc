#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/system_platform.h"
#include "app/usage.h"
#include "engine/entry_point.h"
#include "platform/curl/tls_library.h"
#include "platform/error.h"
#include "platform/view.h"
#include "platform/win32/win32_api.h"
#include "platform/win32/wide_text.h"
#include "platform/win32_view/win32_view.h"
#include "product/product_dialog_factory.h"

#include <shellapi.h>  // after the system headers it builds on

namespace {

// Every library that the program loads by name from here on, and every
// library those load, comes from the system folder: the program's own
// folder holds what the update server lists, and the current folder may
// hold anything. (The libraries the program imports are delay-loaded, so
// this covers them too; see src/app/CMakeLists.txt.) Raises qel::Exception
// when the system cannot restrict the search.
void LoadLibrariesFromTheSystemFolderOnly() {
  if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    throw qel::Exception("The library search cannot be limited to the system folder (system error " +
                         std::to_string(GetLastError()) + ").");
  }
}

bool Valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

// A GUI program gets no console. Started from one, it writes its usage text
// and a run's errors there; started with its output redirected (a script, a
// scheduler), it keeps the handles it was given. False when errors have
// nowhere to go.
bool ConnectErrorOutput() {
  const bool has_output = Valid(GetStdHandle(STD_OUTPUT_HANDLE));
  const bool has_errors = Valid(GetStdHandle(STD_ERROR_HANDLE));
  if (has_output && has_errors) return true;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return has_errors;
  // The texts are UTF-8 (the product's name has a "®").
  SetConsoleOutputCP(CP_UTF8);
  FILE* stream = nullptr;
  if (!has_output) freopen_s(&stream, "CONOUT$", "w", stdout);
  if (!has_errors) freopen_s(&stream, "CONOUT$", "w", stderr);
  return true;
}

// The arguments after the program's own name, as Windows splits the command
// line, in UTF-8 (main's argv is in the ANSI code page and loses what the
// page lacks).
std::vector<std::string> CommandLineArguments() {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(qel::platform::Utf8FromWide(wide[i]));
  LocalFree(wide);
  return arguments;
}

}  // namespace

// The program: the real Win32 platform under the updater's dialog. Windows
// always has a desktop, so whether the run shows its window is up to the
// local INI's CONSOLE line alone.
int main() {
  std::optional<bool> errors_reach_someone;
  try {
    // Before anything else can load a library or initialise OpenSSL.
    LoadLibrariesFromTheSystemFolderOnly();
    qel::platform::curl::InitialiseTlsWithoutConfiguration();
    errors_reach_someone = ConnectErrorOutput();
    std::vector<std::string> arguments = CommandLineArguments();
    if (qel::app::AsksForUsage(arguments)) {
      std::cout << qel::app::UsageText() << std::flush;
      return qel::kExitRunSucceeded;
    }
    qel::app::SystemPlatform system;
    qel::platform::Win32View view;
    qel::platform::Platform platform = system.Aggregate(view);
    return qel::VantrellExpressUpdater(platform, view, system.Settings(), std::move(arguments),
                                       qel::ProductDialogFactory(), std::cerr);
  } catch (const std::exception& error) {
    if (!errors_reach_someone) errors_reach_someone = ConnectErrorOutput();
    const std::string message = std::string("VantrellExpressUpdater: ") + error.what();
    std::cerr << message << std::endl;
    // Without a console or redirected output, only a box can say why.
    if (!*errors_reach_someone) {
      MessageBoxW(nullptr, qel::platform::WideFromUtf8(message).c_str(), L"VantrellExpressUpdater",
                  MB_OK | MB_ICONERROR);
    }
    return qel::kExitCannotStart;
  }
}
