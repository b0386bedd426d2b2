#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include "ServerReach.h"

// A look at the server's TLS as the driver meets it, with no login: PRELOGIN
// with the encryption the driver asks, then the TLS handshake carried inside
// PRELOGIN packets, then the connection is closed. It tells what the driver
// cannot (the driver only says the connection failed): whether the server
// encrypts, its certificate, and why that certificate is not trusted.

// PRELOGIN's ENCRYPTION byte.
enum class PreloginEncryption : unsigned char {
    Off = 0x00,           // TLS for the login alone
    On = 0x01,            // TLS for the whole session
    NotSupported = 0x02,  // no TLS
    Required = 0x03,      // TLS for the whole session, or no session
};

enum class CertificateTrust {
    Trusted,    // signed by a trusted authority, or trusted itself, and for the server's name
    Untrusted,  // neither trusted nor signed by a trusted authority
    Expired,    // trusted, but out of its dates
    WrongName,  // trusted, but made out for another name
};

struct ServerTls {
    // The server answered PRELOGIN; false: nothing else is known.
    bool answered = false;
    // Its answer to the encryption asked.
    PreloginEncryption serverEncryption = PreloginEncryption::NotSupported;
    // The handshake ended and the certificate below is the server's.
    bool handshakeDone = false;
    QString tlsVersion;  // "TLSv1.2"
    QByteArray certificatePem;
    QString subject;      // "CN=db1.example"
    QString fingerprint;  // SHA-256, "AB:CD:…"
    bool selfSigned = false;
    // Trusted by itself, it would pass the check for the server's name and
    // dates: worth trusting beside MySet.ini.
    bool nameFits = false;
    CertificateTrust trust = CertificateTrust::Untrusted;
    // OpenSSL's words for a certificate not trusted, or for a handshake or
    // connection that did not come about.
    QString reason;
};

// The subject names the certificate a SQL Server makes for itself at each
// start when none is installed.
bool IsServerFallbackCertificate(const ServerTls& tls);

// Connects to port at the first address that takes it and asks as the driver
// does (Off for "encrypt if you can", On for "must"); the certificate is
// checked for host against trustFile's certificates (empty: the system's
// store). All within the deadline.
ServerTls ProbeServerTls(const QList<ResolvedAddress>& addresses, quint16 port, const QString& host,
                         PreloginEncryption asked, const QString& trustFile,
                         const QDeadlineTimer& deadline);

// SHA-256 of the first certificate in a PEM file, "AB:CD:…"; empty when it
// holds none.
QString PemFingerprint(const QByteArray& pem);
