#pragma once

#include <QString>
#include <optional>

// Why an https connection was refused, told apart so the user knows what to
// do: renew the certificate, use the name it was made for, trust the issuing
// authority, or use the port that speaks TLS.
enum class TlsFailure {
    Expired,          // outside its validity period (expired or not yet valid)
    WrongName,        // made for another host name or address
    UntrustedIssuer,  // issued by an authority this machine does not trust, or self-signed
    NotTls,           // the port answered in plain http, or in nothing like TLS
    Other,            // any other handshake or certificate failure
};

// From how libcurl ended (its CURLcode), the certificate check's own result
// (CURLINFO_SSL_VERIFYRESULT, OpenSSL's X509_V_* code) and libcurl's words.
// Nothing when the code is no TLS failure.
std::optional<TlsFailure> TlsFailureOf(int curlCode, long verifyResult, const QString& curlWords);
