#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

// Where the certificates the updater trusts come from, found the way the curl
// command finds them, so "curl https://..." on the same machine is the test of
// whether the updater will trust a server: CURL_CA_BUNDLE names a bundle file;
// otherwise SSL_CERT_FILE a bundle file and SSL_CERT_DIR a hashed folder; what
// none of them names is libcurl's own default (on Debian the bundle that
// update-ca-certificates writes and its folder). Setting libcurl's option to
// nothing would drop that default and with it every authority an office added.
struct CertificateStore {
    QByteArray bundleFile;  // empty: none
    QByteArray folder;      // empty: none
};

// A variable of the environment, empty when unset.
using EnvironmentLookup = std::function<QByteArray(const char* name)>;

// The store for a caller's bundle (tests name their own authority), or, when
// caBundle is empty, the system's as curl finds it from environment and
// libcurl's built-in defaults.
CertificateStore CertificateStoreFor(const QString& caBundle, const EnvironmentLookup& environment,
                                     const CertificateStore& libcurlDefault);

// The same with the process's environment and the libcurl linked in.
CertificateStore CertificateStoreFor(const QString& caBundle);
