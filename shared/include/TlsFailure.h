#pragma once

#include <optional>

// Why a TLS peer was refused, told apart so the user knows what to do: renew
// the certificate, use the name it was made for, trust the issuing authority,
// or use the port that speaks TLS. The updater, the second copy and the look
// at SQL Server's TLS all name a refusal by these.
enum class TlsFailure {
    Expired,          // outside its validity period (expired or not yet valid)
    WrongName,        // made for another host name or address
    UntrustedIssuer,  // issued by an authority this machine does not trust, or self-signed
    NotTls,           // the port answered in plain http, or in nothing like TLS
    Other,            // any other handshake or certificate failure
};

// From the certificate check's own result (OpenSSL's X509_V_* code, as
// X509_STORE_CTX_get_error or CURLINFO_SSL_VERIFYRESULT gives it). Nothing
// when the result names none of the causes above, X509_V_OK included.
std::optional<TlsFailure> TlsFailureOfVerifyResult(long verifyResult);
