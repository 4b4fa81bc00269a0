/*
 * Builds platform aggregates whose members are either FakePlatform's own fakes or objects given in
 * slots. Fill picks, per member, the slot's object when it is non-null and the owned fake
 * otherwise. With first merges the new slots over the construction's slots, then fills the same
 * way.
 */
#include "testing/fakes/fake_platform.h"

namespace qel::testing {
namespace {

template <typename Interface>
Interface* Either(Interface* change, Interface* kept) {
  return change != nullptr ? change : kept;
}

}  // namespace

// Fill runs on the owned fakes, which are declared before platform and so are already constructed;
// slots_ keeps the construction's slots for later calls to With.
FakePlatform::FakePlatform(const PlatformSlots& slots) : platform(Fill(slots)), slots_(slots) {}

// For example, built with .http = &curl and called with .view = &v, the result uses curl and v,
// and the owned fakes for every other member.
platform::Platform FakePlatform::With(const PlatformSlots& changes) {
  return Fill({Either(changes.files, slots_.files), Either(changes.processes, slots_.processes),
               Either(changes.shell, slots_.shell), Either(changes.versions, slots_.versions),
               Either(changes.system, slots_.system), Either(changes.proxy, slots_.proxy),
               Either(changes.network_paths, slots_.network_paths), Either(changes.clock, slots_.clock),
               Either(changes.view, slots_.view), Either(changes.http, slots_.http)});
}

platform::Platform FakePlatform::Fill(const PlatformSlots& slots) {
  return {*Either<platform::Files>(slots.files, &files),
          *Either<platform::Processes>(slots.processes, &processes),
          *Either<platform::Shell>(slots.shell, &shell),
          *Either<platform::VersionResources>(slots.versions, &versions),
          *Either<platform::SystemInfo>(slots.system, &system),
          *Either<platform::ProxySettings>(slots.proxy, &proxy),
          *Either<platform::NetworkPaths>(slots.network_paths, &network_paths),
          *Either<platform::Clock>(slots.clock, &clock),
          *Either<platform::View>(slots.view, &view),
          *Either<platform::HttpClientFactory>(slots.http, &http)};
}

}  // namespace qel::testing
