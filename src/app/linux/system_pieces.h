#pragma once

#include "platform/posix/posix_clock.h"
#include "platform/posix/posix_files.h"
#include "platform/posix/posix_network_paths.h"
#include "platform/posix/posix_processes.h"
#include "platform/posix/posix_proxy_settings.h"
#include "platform/posix/posix_shell.h"
#include "platform/posix/posix_system_info.h"
#include "platform/posix/posix_version_resources.h"

namespace qel::app {

// The POSIX files, processes, shell, version resources, system
// information, proxy settings (the environment's), network paths and clock.
struct SystemPieces {
  platform::PosixFiles files;
  platform::PosixProcesses processes;
  platform::PosixShell shell{files};
  platform::PosixVersionResources versions{files};
  platform::PosixSystemInfo system;
  platform::PosixProxySettings proxy;
  platform::PosixNetworkPaths network_paths;
  platform::PosixClock clock;
};

}  // namespace qel::app
