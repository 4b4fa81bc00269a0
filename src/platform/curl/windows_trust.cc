/*
 * Brings the Windows certificate stores into an OpenSSL context. ApplyWindowsTrust opens the ROOT
 * and Disallowed stores and hashes every Disallowed certificate with SHA-256. It then copies into
 * the context's X509 store each ROOT certificate that is not among those hashes and may identify
 * servers. The set of hashes is handed to the context as ex data, which the context owns and
 * frees. RejectDisallowed, installed as the verify callback, looks the set up for each certificate
 * of a chain during the handshake. The file compiles only on Windows.
 */
#include "platform/curl/windows_trust.h"

#ifdef _WIN32

#include <windows.h>
#include <wincrypt.h>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qel::platform::curl {
namespace {

// Lets a unique_ptr close a store handle with CertCloseStore on every return path of
// ApplyWindowsTrust.
struct StoreCloser {
  void operator()(void* store) const { CertCloseStore(store, 0); }
};
using SystemStore = std::unique_ptr<void, StoreCloser>;

// SHA-256 of certificates' DER encodings.
using Thumbprints = std::set<std::string>;

// Hashes the raw DER bytes of a Windows certificate context; the X509 overload below hashes the
// same DER form, so both spellings of one certificate give equal keys.
std::string ThumbprintOf(const unsigned char* der, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(der, size, digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string ThumbprintOf(X509* certificate) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  X509_digest(certificate, EVP_sha256(), digest, &length);
  return std::string(reinterpret_cast<const char*>(digest), length);
}

// A certificate held twice in the store yields one entry, since the set drops duplicates.
Thumbprints ThumbprintsIn(HCERTSTORE store) {
  Thumbprints thumbprints;
  for (PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store, nullptr); certificate != nullptr;
       certificate = CertEnumCertificatesInStore(store, certificate)) {
    thumbprints.insert(ThumbprintOf(certificate->pbCertEncoded, certificate->cbCertEncoded));
  }
  return thumbprints;
}

// Whether `certificate`'s enhanced key usage, from its extension and its
// properties in the store, allows server authentication.
bool MayIdentifyServers(PCCERT_CONTEXT certificate) {
  // Two calls: the first asks only for the size, the second fills a buffer of that size.
  DWORD size = 0;
  if (!CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) return false;
  std::vector<char> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  if (!CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
  // No usage listed: every usage when nothing restricts it, none otherwise.
  if (usage->cUsageIdentifier == 0) return GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  for (DWORD i = 0; i < usage->cUsageIdentifier; ++i) {
    if (std::strcmp(usage->rgpszUsageIdentifier[i], szOID_PKIX_KP_SERVER_AUTH) == 0) return true;
  }
  return false;
}

// Skips a root that is disallowed or not for servers, so neither kind ever enters the context's
// store.
void AddRoots(HCERTSTORE roots, const Thumbprints& disallowed, X509_STORE* store) {
  for (PCCERT_CONTEXT root = CertEnumCertificatesInStore(roots, nullptr); root != nullptr;
       root = CertEnumCertificatesInStore(roots, root)) {
    if (disallowed.contains(ThumbprintOf(root->pbCertEncoded, root->cbCertEncoded)) || !MayIdentifyServers(root)) {
      continue;
    }
    const unsigned char* der = root->pbCertEncoded;
    // d2i_X509 advances the pointer it is given, hence the copy in der rather than the context's
    // own field.
    X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(root->cbCertEncoded));
    // A root OpenSSL cannot parse is left out.
    if (certificate == nullptr) continue;
    // A certificate already there (from the store twice) is no error.
    X509_STORE_add_cert(store, certificate);
    // X509_STORE_add_cert keeps its own reference, so this one is released.
    X509_free(certificate);
  }
}

// Called by OpenSSL when a context is freed, so the set lives exactly as long as the context
// holding it.
void FreeThumbprints(void*, void* thumbprints, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<Thumbprints*>(thumbprints);
}

// Where a context keeps the thumbprints of the Disallowed certificates.
int DisallowedIndex() {
  // The static makes the slot be allocated once per process, and every context shares it.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeThumbprints);
  return index;
}

// OpenSSL's verification callback: called for every certificate of the
// chain, also when all is well (`ok` is 1).
int RejectDisallowed(int ok, X509_STORE_CTX* verification) {
  // A certificate that already failed keeps OpenSSL's error.
  if (ok != 1) return ok;
  // The set is present here because ApplyWindowsTrust stores it before installing this callback on
  // the same context.
  const auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(verification, SSL_get_ex_data_X509_STORE_CTX_idx()));
  const auto* disallowed =
      static_cast<const Thumbprints*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), DisallowedIndex()));
  if (disallowed->contains(ThumbprintOf(X509_STORE_CTX_get_current_cert(verification)))) {
    X509_STORE_CTX_set_error(verification, X509_V_ERR_CERT_REJECTED);
    return 0;
  }
  return 1;
}

}  // namespace

bool ApplyWindowsTrust(SSL_CTX* context) {
  const SystemStore disallowed_store(CertOpenSystemStoreW(0, L"Disallowed"));
  const SystemStore roots(CertOpenSystemStoreW(0, L"ROOT"));
  if (!disallowed_store || !roots) return false;
  auto disallowed = std::make_unique<Thumbprints>(ThumbprintsIn(disallowed_store.get()));
  AddRoots(roots.get(), *disallowed, SSL_CTX_get_cert_store(context));
  // Ownership passes to the context only when storing succeeds; on failure the unique_ptr still
  // deletes the set.
  if (SSL_CTX_set_ex_data(context, DisallowedIndex(), disallowed.get()) != 1) return false;
  (void)disallowed.release();
  // Keeps the current verify mode and only adds the callback.
  SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &RejectDisallowed);
  return true;
}

}  // namespace qel::platform::curl

#endif
