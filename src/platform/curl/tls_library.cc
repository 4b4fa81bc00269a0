/*
 * Initialises OpenSSL with OPENSSL_INIT_NO_LOAD_CONFIG, turning a failed initialisation into a
 * qel::Exception.
 */
#include "platform/curl/tls_library.h"

#include <openssl/ssl.h>

#include "platform/error.h"

namespace qel::platform::curl {

void InitialiseTlsWithoutConfiguration() {
  if (OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) != 1) {
    throw Exception("The TLS library could not be initialised.");
  }
}

}  // namespace qel::platform::curl
