#pragma once

#include <QString>
#include <optional>

#include "TlsFailure.h"

// From how libcurl ended (its CURLcode), the certificate check's own result
// (CURLINFO_SSL_VERIFYRESULT, OpenSSL's X509_V_* code) and libcurl's words.
// Nothing when the code is no TLS failure.
std::optional<TlsFailure> TlsFailureOf(int curlCode, long verifyResult, const QString& curlWords);
