#pragma once

namespace qel::platform::curl {

// Initialises OpenSSL so that it reads no configuration file: neither the
// one named by OPENSSL_CONF nor openssl.cnf in its built-in folder, so no
// engine, provider module or other setting that such a file names is ever
// loaded into the program. OpenSSL takes the first initialisation's choice
// for the whole process, and libcurl's own asks for the configuration, so
// this must run before anything else in the process uses OpenSSL or libcurl.
// Raises qel::Exception when OpenSSL cannot be initialised.
void InitialiseTlsWithoutConfiguration();

}  // namespace qel::platform::curl
