#pragma once

#include <curl/curl.h>

#include <QString>

// What a libcurl transfer came to, read once from its CURLcode for every
// tool: each kind is a case that some tool tells its user apart.
enum class CurlFailureKind {
    None,                  // CURLE_OK
    NameNotFound,          // the name server knows no such name
    ProxyNotFound,         // ... no such proxy
    NameLookupTimedOut,    // the name server did not answer within the connect bound
    ConnectFailed,         // no address of the peer accepted a connection
    NoAnswer,              // a bound on the peer's answer passed
    Silent,                // no byte moved for the silence bound
    TooSlow,               // the transfer stayed below libcurl's speed floor
    ConnectionBroken,      // sending or receiving failed on an open connection
    GotNothing,            // the peer closed without a byte of answer
    CutShort,              // the peer closed before the length it announced
    CertificateExpired,    // the peer's certificate is outside its validity period
    CertificateWrongName,  // ... was made for another name
    CertificateUntrusted,  // ... has an issuer this machine does not trust, or none
    CertificateRefused,    // ... failed its check for another reason
    NotTls,                // the port does not speak TLS
    TlsFailed,             // any other failure of the TLS handshake
    HostKeyRefused,        // an SSH server's host key did not match the one known
    LoginDenied,           // the peer refused the credentials
    RemoteDiskFull,        // the peer's disk is full
    RemoteAccessDenied,    // the peer refused access to the path
    RemoteFileNotFound,    // the peer has no such file or folder
    Aborted,               // a progress callback ended the transfer
    StoppedByReceiver,     // a write or header callback ended the transfer
    BadAddress,            // the URL cannot be asked for
    MalformedAnswer,       // the answer is not what the protocol says
    OutOfMemory,
    Other,
};

// code with the certificate check's result (CURLINFO_SSL_VERIFYRESULT, 0 when
// not known) and libcurl's words from its error buffer, which alone tell a
// transfer below the speed floor from a connection that timed out, and an
// answer in plain http from another TLS failure. A refused peer is always a
// certificate's kind: libcurl says CURLE_PEER_FAILED_VERIFICATION for an SSH
// host key too, which only the caller knows it asked for.
CurlFailureKind CurlFailureKindOf(CURLcode code, long verifyResult, const QString& curlWords);
