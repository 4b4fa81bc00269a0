#pragma once

#ifdef _WIN32

#include <openssl/ssl.h>

namespace qel::platform::curl {

// Windows' own trust, given to OpenSSL's TLS context `context` before its
// handshake:
// - every certificate of the system's "ROOT" store that may identify
//   servers (its enhanced key usage allows server authentication) is added
//   to the context's store, except those that the "Disallowed" store holds;
// - a chain that holds a certificate of the "Disallowed" store anywhere (the
//   server's own, an intermediate, or an authority from any source, such as
//   an extra CA file added after this) fails verification with
//   X509_V_ERR_CERT_REJECTED.
// The stores are the current user's, which take in the machine's. Returns
// false when either store cannot be opened: then nothing can be trusted.
bool ApplyWindowsTrust(SSL_CTX* context);

}  // namespace qel::platform::curl

#endif
