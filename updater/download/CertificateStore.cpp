/*
 * Picks the bundle file and certificate folder handed to libcurl: a caller's bundle wins outright,
 * then CURL_CA_BUNDLE, then SSL_CERT_DIR, then SSL_CERT_FILE, and otherwise libcurl's compiled-in
 * defaults as curl_version_info reports them.
 */
#include "CertificateStore.h"

#include <curl/curl.h>

#include <QFile>

CertificateStore CertificateStoreFor(const QString& caBundle, const EnvironmentLookup& environment,
                                     const CertificateStore& libcurlDefault) {
    // A caller's bundle drops the folder too, so only that bundle's authorities are trusted.
    if (!caBundle.isEmpty()) return {QFile::encodeName(caBundle), {}};
    if (const QByteArray bundle = environment("CURL_CA_BUNDLE"); !bundle.isEmpty())
        return {bundle, libcurlDefault.folder};
    // A folder named goes in place of a file named, as curl takes them.
    if (const QByteArray folder = environment("SSL_CERT_DIR"); !folder.isEmpty())
        return {libcurlDefault.bundleFile, folder};
    if (const QByteArray file = environment("SSL_CERT_FILE"); !file.isEmpty())
        return {file, libcurlDefault.folder};
    return libcurlDefault;
}

CertificateStore CertificateStoreFor(const QString& caBundle) {
    const curl_version_info_data* linked = curl_version_info(CURLVERSION_NOW);
    // A null cainfo or capath becomes empty, which the store reads as none.
    const CertificateStore builtIn{linked->cainfo ? QByteArray(linked->cainfo) : QByteArray(),
                                   linked->capath ? QByteArray(linked->capath) : QByteArray()};
    return CertificateStoreFor(
        caBundle, [](const char* name) { return qgetenv(name); }, builtIn);
}
