#include "CurlTlsFailure.h"

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

std::optional<TlsFailure> TlsFailureOf(int curlCode, long verifyResult, const QString& curlWords) {
    if (const std::optional<TlsFailure> checked = TlsFailureOfVerifyResult(verifyResult))
        return checked;
    switch (curlCode) {
        case CURLE_PEER_FAILED_VERIFICATION:
            // The chain held, so libcurl's own check of the name refused it
            // ("no alternative certificate subject name matches"); it leaves
            // the result unset or at OpenSSL's "unspecified".
            return verifyResult == X509_V_OK || verifyResult == X509_V_ERR_UNSPECIFIED
                       ? TlsFailure::WrongName
                       : TlsFailure::Other;
        case CURLE_SSL_CONNECT_ERROR:
            // OpenSSL's words when the first bytes back are not a TLS record,
            // as when an http server reads the handshake as a bad request.
            if (curlWords.contains(QLatin1String("wrong version number")) ||
                curlWords.contains(QLatin1String("packet length too long")) ||
                curlWords.contains(QLatin1String("http request")))
                return TlsFailure::NotTls;
            return TlsFailure::Other;
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return TlsFailure::Other;
        default:
            return std::nullopt;
    }
}
