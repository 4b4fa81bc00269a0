// Puts a certificate into a system certificate store of the current user
// (its registry part, where a user's own changes go), or takes it out, for
// tests that change what the system trusts:
//   qel_certificate_store add STORE FILE     adds FILE's certificate (PEM) to STORE
//   qel_certificate_store remove STORE FILE  deletes from STORE every certificate
//                                            with the same subject as FILE's (so
//                                            also those that earlier runs left)
// STORE is a system store's name: "Root", "Disallowed", ... Exit code 0 on
// success; 1, with the reason on standard error, otherwise.
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::cerr << "qel_certificate_store: " << what << " (system error " << GetLastError() << ")\n";
  ExitProcess(1);
}

// The DER bytes of the first certificate in the PEM file `path`.
std::vector<BYTE> ReadCertificate(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  const std::string pem(std::istreambuf_iterator<char>(in), {});
  DWORD size = 0;
  const auto length = static_cast<DWORD>(pem.size());
  if (!CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
    Fail("no PEM certificate in the file");
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.data(), length, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
  return der;
}

void Add(HCERTSTORE store, const std::vector<BYTE>& der) {
  if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr)) {
    Fail("cannot add the certificate");
  }
}

void Remove(HCERTSTORE store, const std::vector<BYTE>& der) {
  PCCERT_CONTEXT certificate =
      CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
  if (certificate == nullptr) Fail("cannot decode the certificate");
  for (;;) {
    PCCERT_CONTEXT found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                                      &certificate->pCertInfo->Subject, nullptr);
    if (found == nullptr) break;
    // Frees `found` too.
    if (!CertDeleteCertificateFromStore(found)) Fail("cannot delete a certificate");
  }
  CertFreeCertificateContext(certificate);
}

}  // namespace

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr || count != 4) {
    std::cerr << "usage: qel_certificate_store add|remove STORE FILE\n";
    return 1;
  }
  const std::wstring action = arguments[1];
  // The registry store itself: a deletion through the system store (a
  // collection) does not last under Wine.
  HCERTSTORE store =
      CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, arguments[2]);
  if (store == nullptr) Fail("cannot open the store");
  const std::vector<BYTE> der = ReadCertificate(arguments[3]);
  if (action == L"add") {
    Add(store, der);
  } else if (action == L"remove") {
    Remove(store, der);
  } else {
    std::cerr << "qel_certificate_store: unknown action\n";
    return 1;
  }
  CertCloseStore(store, 0);
  LocalFree(arguments);
  return 0;
}
