/*
 * Sorts an OpenSSL certificate verification result into the kinds of failure a user can be told
 * about. Every other code, X509_V_OK included, gives nothing.
 */
#include "TlsFailure.h"

#include <openssl/x509_vfy.h>

std::optional<TlsFailure> TlsFailureOfVerifyResult(long verifyResult) {
    switch (verifyResult) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return TlsFailure::Expired;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return TlsFailure::WrongName;
        // Each of these means the chain could not be traced to a trusted issuer.
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return TlsFailure::UntrustedIssuer;
        default:
            return std::nullopt;
    }
}
