/*
 * Turns a libcurl result code into one CurlFailureKind. A switch maps the codes whose meaning is
 * fixed, and for the timeout code it reads libcurl's words to tell a speed-floor stop from a
 * connection that came too late. Any code left over goes to TlsFailureOf: a code it does not count
 * as TLS becomes Other, and a TLS code goes to kindOfTlsFailure, which also weighs the certificate
 * check's result.
 */
#include "CurlFailureKind.h"

#include "CurlTlsFailure.h"

namespace {

// A named TLS cause maps to its own kind, whatever the code. For example, UntrustedIssuer gives
// CertificateUntrusted. Only TlsFailure::Other falls through to be split by code.
CurlFailureKind kindOfTlsFailure(TlsFailure failure, CURLcode code) {
    switch (failure) {
        case TlsFailure::Expired:
            return CurlFailureKind::CertificateExpired;
        case TlsFailure::WrongName:
            return CurlFailureKind::CertificateWrongName;
        case TlsFailure::UntrustedIssuer:
            return CurlFailureKind::CertificateUntrusted;
        case TlsFailure::NotTls:
            return CurlFailureKind::NotTls;
        case TlsFailure::Other:
            break;
    }
    // A refusal by libcurl's own check stays a certificate kind (CertificateRefused). Any other
    // TLS-layer code becomes the general TlsFailed.
    return code == CURLE_PEER_FAILED_VERIFICATION ? CurlFailureKind::CertificateRefused
                                                  : CurlFailureKind::TlsFailed;
}

}  // namespace

// CURLE_OK returns None first, so a successful transfer never looks at verifyResult or the words.
CurlFailureKind CurlFailureKindOf(CURLcode code, long verifyResult, const QString& curlWords) {
    switch (code) {
        case CURLE_OK:
            return CurlFailureKind::None;
        case CURLE_COULDNT_RESOLVE_HOST:
            return CurlFailureKind::NameNotFound;
        case CURLE_COULDNT_RESOLVE_PROXY:
            return CurlFailureKind::ProxyNotFound;
        case CURLE_COULDNT_CONNECT:
            return CurlFailureKind::ConnectFailed;
        case CURLE_OPERATION_TIMEDOUT:
            // The speed floor ends a transfer with the same code as a
            // connection that did not come in time; only the words differ.
            return curlWords.contains(QLatin1String("too slow")) ? CurlFailureKind::TooSlow
                                                                 : CurlFailureKind::NoAnswer;
        // Sending and receiving failures share one kind, since both mean an open connection broke.
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return CurlFailureKind::ConnectionBroken;
        case CURLE_GOT_NOTHING:
            return CurlFailureKind::GotNothing;
        case CURLE_PARTIAL_FILE:
            return CurlFailureKind::CutShort;
        case CURLE_REMOTE_DISK_FULL:
            return CurlFailureKind::RemoteDiskFull;
        case CURLE_LOGIN_DENIED:
            return CurlFailureKind::LoginDenied;
        case CURLE_REMOTE_ACCESS_DENIED:
            return CurlFailureKind::RemoteAccessDenied;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return CurlFailureKind::RemoteFileNotFound;
        case CURLE_ABORTED_BY_CALLBACK:
            return CurlFailureKind::Aborted;
        case CURLE_WRITE_ERROR:
            return CurlFailureKind::StoppedByReceiver;
        // A malformed URL and an unsupported scheme both mean the address cannot be asked for.
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return CurlFailureKind::BadAddress;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return CurlFailureKind::MalformedAnswer;
        case CURLE_OUT_OF_MEMORY:
            return CurlFailureKind::OutOfMemory;
        default:
            break;
    }
    // The certificate check's result counts only for a code of the TLS
    // layer; a handle keeps it from an earlier request.
    const bool tlsCode = TlsFailureOf(code, 0, curlWords).has_value();
    if (!tlsCode) return CurlFailureKind::Other;
    // value_or(Other) keeps the mapping total, so kindOfTlsFailure then decides by the code alone.
    return kindOfTlsFailure(TlsFailureOf(code, verifyResult, curlWords).value_or(TlsFailure::Other),
                            code);
}
