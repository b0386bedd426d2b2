#pragma once

#include <string>

#include "SqlServerLogin.h"
#include "TdsStandIn.h"
#include "TestCertificates.h"

// The two ways a test meets a server: as before, in clear, or requiring TLS
// with a certificate of the test's authority, which the login trusts through
// its trust file (as SqlServerCert.pem beside MySet.ini would) and requires.
// Tests of the tools' work run over both, so each proves the encrypted path
// too.
enum class StandInLink { Plain, Encrypted };

inline TdsStandIn::Options StandInOptionsFor(StandInLink link, const TestCertificates& certificates,
                                             TdsStandIn::Options options = {}) {
    if (link == StandInLink::Encrypted) {
        options.encryption = QStringLiteral("required");
        options.certificate = certificates.certificate(TestCertificates::Kind::Good);
        options.key = certificates.key(TestCertificates::Kind::Good);
    }
    return options;
}

inline SqlServerLogin StandInLoginFor(StandInLink link, const TestCertificates& certificates,
                                      const TdsStandIn& server, const QString& password) {
    SqlServerLogin login{server.dataSource(), server.user(), password};
    if (link == StandInLink::Encrypted) {
        login.encryption = LoginEncryption::Require;
        login.trustFile = certificates.caBundle();
    }
    return login;
}

// Whether the server saw logins, and every one of them inside TLS when the
// link is encrypted and in clear otherwise; a description of what went
// wrong, empty when all is as it should be.
inline std::string LoginsNotAsLinked(StandInLink link, const TdsStandIn& server) {
    const QList<TdsStandIn::ReceivedLogin> logins = server.receivedLogins();
    if (logins.isEmpty()) return "the server saw no login";
    for (const TdsStandIn::ReceivedLogin& login : logins)
        if (login.insideTls != (link == StandInLink::Encrypted))
            return login.insideTls ? "a login came inside TLS" : "a login came in clear";
    return {};
}

inline const char* StandInLinkName(StandInLink link) {
    return link == StandInLink::Encrypted ? "Encrypted" : "Plain";
}
