#pragma once

#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_network_paths.h"
#include "platform/win32/win32_processes.h"
#include "platform/win32/win32_proxy_settings.h"
#include "platform/win32/win32_shell.h"
#include "platform/win32/win32_system_info.h"
#include "platform/win32/win32_version_resources.h"

namespace qel::app {

// The Win32 files, processes, shell, version resources, system information
// and policy registry, Internet proxy settings, network paths and clock.
struct SystemPieces {
  platform::Win32Files files;
  platform::Win32Processes processes;
  platform::Win32Shell shell;
  platform::Win32VersionResources versions;
  platform::Win32SystemInfo system;
  platform::Win32ProxySettings proxy;
  platform::Win32NetworkPaths network_paths;
  platform::Win32Clock clock;
};

}  // namespace qel::app
