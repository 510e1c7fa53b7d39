// Adds a test server's CA to, or removes it from, the machine's Root certificate store of
// the private Wine prefix that the tests run in (never the machine's own trust store).
//
//   dx-trust-test-ca import|remove CA.der
//
// A separate process: Wine's certificate chain engine reads the Root store once per process, so
// a CA added by the process that then connects is not trusted by it.
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>

int wmain(int argc, wchar_t** argv) {
    if (argc != 3 ||
        (std::wcscmp(argv[1], L"import") != 0 && std::wcscmp(argv[1], L"remove") != 0)) {
        std::fprintf(stderr, "usage: dx-trust-test-ca import|remove CA.der\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    const std::string der((std::istreambuf_iterator<char>(in)), {});
    if (der.empty()) {
        std::fprintf(stderr, "dx-trust-test-ca: cannot read %ls\n", argv[2]);
        return 1;
    }
    PCCERT_CONTEXT certificate =
        CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                     static_cast<DWORD>(der.size()));
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!certificate || !store) {
        std::fprintf(stderr, "dx-trust-test-ca: %lu\n", GetLastError());
        return 1;
    }
    bool ok = true;
    if (std::wcscmp(argv[1], L"import") == 0) {
        ok = CertAddCertificateContextToStore(store, certificate, CERT_STORE_ADD_REPLACE_EXISTING,
                                              nullptr);
    } else if (PCCERT_CONTEXT found = CertFindCertificateInStore(
                   store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, nullptr)) {
        ok = CertDeleteCertificateFromStore(found);  // frees `found`
    }
    if (!ok)
        std::fprintf(stderr, "dx-trust-test-ca: %ls failed: %lu\n", argv[1], GetLastError());
    CertFreeCertificateContext(certificate);
    CertCloseStore(store, 0);
    return ok ? 0 : 1;
}
