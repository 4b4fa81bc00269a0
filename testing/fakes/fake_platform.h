#pragma once

#include "platform/headless/headless_view.h"
#include "platform/platform.h"
#include "platform/view.h"
#include "testing/fakes/fake_clock.h"
#include "testing/fakes/fake_files.h"
#include "testing/fakes/fake_http_client.h"
#include "testing/fakes/fake_network_paths.h"
#include "testing/fakes/fake_processes.h"
#include "testing/fakes/fake_proxy_settings.h"
#include "testing/fakes/fake_shell.h"
#include "testing/fakes/fake_system_info.h"
#include "testing/fakes/fake_version_resources.h"

namespace qel::testing {

// Objects that fill members of the platform aggregate in place of
// FakePlatform's own fakes: a real implementation, another fake, or a
// forwarding wrapper that injects a fault into one call (see FilesWrapper).
// A null slot keeps FakePlatform's own member. Designated initializers name
// the slots: FakePlatform fakes({.view = &qt_view, .http = &curl}).
struct PlatformSlots {
  platform::Files* files = nullptr;
  platform::Processes* processes = nullptr;
  platform::Shell* shell = nullptr;
  platform::VersionResources* versions = nullptr;
  platform::SystemInfo* system = nullptr;
  platform::ProxySettings* proxy = nullptr;
  platform::NetworkPaths* network_paths = nullptr;
  platform::Clock* clock = nullptr;
  // The view answers the aggregate's prompts: a scripted or console
  // HeadlessView, a QtView, or a view of the test's own.
  platform::View* view = nullptr;
  platform::HttpClientFactory* http = nullptr;
};

// The one place that builds a platform aggregate for tests, fuzz targets and
// benchmarks: it owns a fake of every interface and hands out the aggregate
// of those, with the slots given at construction filled by the caller's
// objects instead. Every object put in a slot must outlive the FakePlatform
// and every aggregate taken from it.
class FakePlatform {
 public:
  explicit FakePlatform(const PlatformSlots& slots = {});
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  // Another aggregate: the slots given at construction, overridden by the
  // non-null slots of `changes`. For a test that swaps one member for a
  // single case while the fixture keeps `platform`.
  platform::Platform With(const PlatformSlots& changes);

  FakeFiles files;
  FakeProcesses processes;
  FakeShell shell;
  FakeVersionResources versions;
  FakeSystemInfo system;
  FakeProxySettings proxy;
  FakeNetworkPaths network_paths;
  FakeClock clock;
  // The default view: scripted, so message boxes are recorded and a
  // confirmation nobody scripted raises qel::Exception.
  platform::HeadlessView view;
  FakeHttpClientFactory http;
  // The construction's slots, the fakes in the empty ones.
  platform::Platform platform;

 private:
  platform::Platform Fill(const PlatformSlots& slots);

  PlatformSlots slots_;
};

}  // namespace qel::testing
