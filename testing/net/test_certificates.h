#pragma once

#include <string>

namespace qel::net {

// A certificate authority made for one test run and a server certificate it
// signed for 127.0.0.1 and localhost, written as PEM files into `folder`:
// ca.pem, server.pem, server.key. A second, unrelated authority
// (other_ca.pem) trusts nothing of them. With the same key: wrong_host.pem
// is a certificate of the same authority for another host name only,
// expired.pem one for 127.0.0.1 that expired yesterday, and
// unknown_authority.pem one for 127.0.0.1 signed by the unrelated
// authority.
struct TestCertificates {
  std::string ca_file;
  std::string other_ca_file;
  std::string server_certificate_file;
  std::string server_key_file;
  std::string wrong_host_certificate_file;
  std::string expired_certificate_file;
  std::string unknown_authority_certificate_file;
};

// Raises std::runtime_error when OpenSSL fails.
TestCertificates MakeTestCertificates(const std::string& folder);

// A chain of certificates made for one test run, written as PEM files into
// `folder`: an authority (root.pem), an intermediate authority that it
// signed (intermediate.pem), and a server certificate for 127.0.0.1 that
// the intermediate signed, followed by the intermediate's, as a server
// sends them (server_chain.pem), with the server's key (server.key).
struct CertificateChain {
  std::string root_file;
  std::string intermediate_file;
  std::string server_chain_file;
  std::string server_key_file;
};

// Raises std::runtime_error when OpenSSL fails.
CertificateChain MakeCertificateChain(const std::string& folder);

}  // namespace qel::net
