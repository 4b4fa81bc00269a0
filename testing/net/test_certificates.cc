/*
 * Builds throwaway P-256 keys and X.509 v3 certificates with OpenSSL and writes them as PEM files
 * for TLS tests. NewCertificate fills the fields that every certificate shares, and NewAuthority
 * and NewServerCertificate add the issuer, extensions and signature on top. The two public makers
 * combine these into either a trusted authority with one good and several deliberately bad server
 * certificates, or a root, intermediate and server chain. Keys and certificates are held in
 * unique_ptrs with OpenSSL deleters, so when Check throws on a failed step, what was made so far
 * is freed.
 */
#include "testing/net/test_certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qel::net {
namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
  void operator()(X509* cert) const { X509_free(cert); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Every OpenSSL step goes through here, so each failure surfaces as one runtime_error that names
// the step.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("OpenSSL: ") + what);
}

constexpr long kDay = 24 * 3600;

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key generation");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The issuer and subject set here are what the "hash" and "keyid:always" values read. The
  // subject's public key gives its key identifier, and the issuer's subject key identifier gives
  // the authority key identifier. An issuer must therefore carry its own identifier before it
  // signs others.
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  Check(extension != nullptr, "extension");
  // X509_add_ext stores its own copy, so the local extension is freed right after.
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

Cert NewCertificate(const char* common_name, long serial, EVP_PKEY* key) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  // Version numbers are zero-based: 2 makes an X.509 v3 certificate, which the extensions need.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Valid from an hour ago to a week ahead, so a verifier whose clock is slightly behind still
  // accepts it.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * kDay);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1,
                             -1, 0);
  return cert;
}

// An authority: its own issuer, or, with `issuer`, an intermediate one that
// `issuer` signed with `issuer_key`.
Cert NewAuthority(const char* common_name, EVP_PKEY* key, X509* issuer = nullptr, EVP_PKEY* issuer_key = nullptr,
                  long serial = 1) {
  Cert cert = NewCertificate(common_name, serial, key);
  // Without an issuer, the certificate names itself as issuer and signs with its own key, making a
  // self-signed root.
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer != nullptr) AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) > 0, "signing the authority");
  return cert;
}

// `certs` in order into one PEM file.
void WriteCertificates(const std::string& path, const std::vector<X509*>& certs) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file != nullptr, "opening a certificate file");
  bool ok = true;
  // Once one write fails, the rest are skipped; the file is closed before Check may throw.
  for (X509* cert : certs) ok = ok && PEM_write_X509(file, cert) == 1;
  std::fclose(file);
  Check(ok, "writing a certificate");
}

void WriteCertificate(const std::string& path, X509* cert) { WriteCertificates(path, {cert}); }

void WriteKey(const std::string& path, EVP_PKEY* key) {
  FILE* file = std::fopen(path.c_str(), "w");
  Check(file != nullptr, "opening a key file");
  // No cipher and no passphrase: the key is written unencrypted, so a server can load it
  // unattended.
  const bool ok = PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(file);
  Check(ok, "writing a key");
}

Cert NewServerCertificate(X509* ca, EVP_PKEY* ca_key, EVP_PKEY* key, long serial, const char* names,
                          bool expired = false) {
  Cert server = NewCertificate("Test server", serial, key);
  // The validity window is moved wholly into the past, from 30 days ago until one day ago.
  if (expired) {
    X509_gmtime_adj(X509_getm_notBefore(server.get()), -30 * kDay);
    X509_gmtime_adj(X509_getm_notAfter(server.get()), -kDay);
  }
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca));
  AddExtension(server.get(), ca, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(server.get(), ca, NID_key_usage, "critical,digitalSignature");
  AddExtension(server.get(), ca, NID_ext_key_usage, "serverAuth");
  AddExtension(server.get(), ca, NID_subject_alt_name, names);
  AddExtension(server.get(), ca, NID_authority_key_identifier, "keyid:always");
  Check(X509_sign(server.get(), ca_key, EVP_sha256()) > 0, "signing a server certificate");
  return server;
}

}  // namespace

TestCertificates MakeTestCertificates(const std::string& folder) {
  TestCertificates files{folder + "/ca.pem", folder + "/other_ca.pem", folder + "/server.pem",
                         folder + "/server.key", folder + "/wrong_host.pem", folder + "/expired.pem",
                         folder + "/unknown_authority.pem"};
  Key ca_key = NewKey();
  Cert ca = NewAuthority("Quellwright Test CA", ca_key.get());
  Key other_key = NewKey();
  Cert other = NewAuthority("Unrelated Test CA", other_key.get());

  Key server_key = NewKey();
  // One server key backs all four server certificates, so server.key pairs with whichever
  // certificate file a test loads; serials 2 to 5 stay apart from the authorities' serial 1.
  Cert server = NewServerCertificate(ca.get(), ca_key.get(), server_key.get(), 2, "IP:127.0.0.1,DNS:localhost");
  Cert wrong_host = NewServerCertificate(ca.get(), ca_key.get(), server_key.get(), 3, "DNS:wrong.example");
  Cert expired = NewServerCertificate(ca.get(), ca_key.get(), server_key.get(), 4, "IP:127.0.0.1", true);
  // Signed by the unrelated authority, so a client that trusts only ca.pem cannot build a chain
  // for it.
  Cert unknown = NewServerCertificate(other.get(), other_key.get(), server_key.get(), 5, "IP:127.0.0.1");

  WriteCertificate(files.ca_file, ca.get());
  WriteCertificate(files.other_ca_file, other.get());
  WriteCertificate(files.server_certificate_file, server.get());
  WriteCertificate(files.wrong_host_certificate_file, wrong_host.get());
  WriteCertificate(files.expired_certificate_file, expired.get());
  WriteCertificate(files.unknown_authority_certificate_file, unknown.get());
  WriteKey(files.server_key_file, server_key.get());
  return files;
}

CertificateChain MakeCertificateChain(const std::string& folder) {
  const CertificateChain files{folder + "/root.pem", folder + "/intermediate.pem", folder + "/server_chain.pem",
                               folder + "/server.key"};
  Key root_key = NewKey();
  Cert root = NewAuthority("Quellwright Chain Test Root", root_key.get());
  Key intermediate_key = NewKey();
  Cert intermediate =
      NewAuthority("Quellwright Chain Test Intermediate", intermediate_key.get(), root.get(), root_key.get(), 2);
  Key server_key = NewKey();
  Cert server = NewServerCertificate(intermediate.get(), intermediate_key.get(), server_key.get(), 3,
                                     "IP:127.0.0.1,DNS:localhost");
  WriteCertificate(files.root_file, root.get());
  WriteCertificate(files.intermediate_file, intermediate.get());
  // Leaf first, then the intermediate, the order in which a server presents its chain, so a client
  // that holds only root.pem can verify it.
  WriteCertificates(files.server_chain_file, {server.get(), intermediate.get()});
  WriteKey(files.server_key_file, server_key.get());
  return files;
}

}  // namespace qel::net
