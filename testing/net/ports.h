#pragma once

namespace qel::net {

// A TCP port on 127.0.0.1 that was free a moment ago (for servers that
// cannot be handed a bound socket).
int FreeLoopbackPort();

// Waits until 127.0.0.1:`port` accepts connections; false after
// `timeout_ms`.
bool WaitForLoopbackPort(int port, int timeout_ms);

}  // namespace qel::net
