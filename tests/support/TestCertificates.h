#pragma once

#include <QByteArray>
#include <QString>

#include "TempFolder.h"

// A certificate authority of the test's own and server certificates for
// 127.0.0.1 of every kind a user meets, made with the openssl tool (and
// faketime for one that has expired), so an https server on loopback can
// present each.
class TestCertificates {
  public:
    enum class Kind {
        Good,           // signed by the test's authority for IP 127.0.0.1
        Expired,        // the same, valid for two days in 2020
        WrongName,      // signed by the authority for another name and address
        SelfSigned,     // for 127.0.0.1, signed by its own key
        UnknownIssuer,  // for 127.0.0.1, signed by an authority nobody trusts
        Impostor,       // another self-signed one for 127.0.0.1, with a key of its own
        Fallback,       // self-signed "CN=SSL_Self_Signed_Fallback", as a SQL Server
                        // without a certificate makes one at each start
    };

    TestCertificates();
    bool made() const { return FMade; }
    // The authority's certificate, PEM: what an office adds to its trust store.
    QString caBundle() const { return file("ca.pem"); }
    QString certificate(Kind kind = Kind::Good) const;
    QString key(Kind kind = Kind::Good) const;
    // The lines that make an nginx server block speak TLS with a certificate.
    QString nginxConfig(Kind kind = Kind::Good) const;

  private:
    QString file(const QString& name) const { return FFolder.file(name); }
    bool makeServerCertificate(const QString& name, const QString& subjectAltName,
                               const QString& authority, bool datedIn2020 = false);

    TempFolder FFolder;
    bool FMade = false;
};
