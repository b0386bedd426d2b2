/*
 * Builds two certificate authorities and a set of server certificates with the openssl command in
 * a temporary folder, then maps each Kind to its PEM and key files there. The constructor runs
 * each step in turn and stops at the first failure, which leaves made() false.
 * makeServerCertificate creates a key and a signing request, then has an authority sign the
 * request with a subjectAltName taken from an extension file. certificate() and key() return paths
 * by name whether or not the file was made.
 */
#include "TestCertificates.h"

#include <QProcess>
#include <QStringList>

namespace {

// Each new key is an unencrypted P-256 elliptic-curve key, written to its own key file beside the
// certificate.
const QStringList kNewKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};

bool run(const QStringList& command) {
    QProcess process;
    // The command's error output goes to the test's own stderr and its normal output is discarded.
    // A command that runs past 30 seconds, crashes or exits with a non-zero code counts as a
    // failure.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool openssl(const QStringList& arguments) {
    return run(QStringList{"openssl"} + arguments);
}

// These names must match the ones the constructor creates. An unknown value gives an empty name.
QString fileNameOf(TestCertificates::Kind kind) {
    switch (kind) {
        case TestCertificates::Kind::Good:
            return QStringLiteral("good");
        case TestCertificates::Kind::Expired:
            return QStringLiteral("expired");
        case TestCertificates::Kind::WrongName:
            return QStringLiteral("wrong-name");
        case TestCertificates::Kind::SelfSigned:
            return QStringLiteral("self-signed");
        case TestCertificates::Kind::UnknownIssuer:
            return QStringLiteral("unknown-issuer");
        case TestCertificates::Kind::Impostor:
            return QStringLiteral("impostor");
        case TestCertificates::Kind::Fallback:
            return QStringLiteral("fallback");
    }
    return {};
}

}  // namespace

TestCertificates::TestCertificates() {
    // An authority has no subjectAltName; makeServerCertificate uses its key and PEM to sign.
    const auto authority = [&](const QString& name, const QString& subject) {
        return openssl(QStringList{"req", "-x509"} + kNewKey +
                       QStringList{"-keyout", file(name + ".key"), "-out", file(name + ".pem"),
                                   "-days", "2", "-subj", subject});
    };
    const auto selfSigned = [&](const QString& name, const QString& subject) {
        return openssl(QStringList{"req", "-x509"} + kNewKey +
                       QStringList{"-keyout", file(name + ".key"), "-out", file(name + ".pem"),
                                   "-days", "2", "-subj", subject, "-addext",
                                   "subjectAltName=IP:127.0.0.1"});
    };
    // The authorities are made first because the signed certificates need their files.
    FMade = authority("ca", "/CN=Dormivo test authority") &&
            authority("stranger-ca", "/CN=An authority nobody trusts") &&
            makeServerCertificate("good", "IP:127.0.0.1", "ca") &&
            makeServerCertificate("expired", "IP:127.0.0.1", "ca", true) &&
            makeServerCertificate("wrong-name", "DNS:elsewhere.test,IP:127.0.0.2", "ca") &&
            makeServerCertificate("unknown-issuer", "IP:127.0.0.1", "stranger-ca") &&
            selfSigned("self-signed", "/CN=127.0.0.1") && selfSigned("impostor", "/CN=127.0.0.1") &&
            selfSigned("fallback", "/CN=SSL_Self_Signed_Fallback");
}

bool TestCertificates::makeServerCertificate(const QString& name, const QString& subjectAltName,
                                             const QString& authority, bool datedIn2020) {
    // The subjectAltName reaches the signed certificate only through this extension file; the
    // request carries just the subject.
    FFolder.write(name + ".cnf", "subjectAltName=" + subjectAltName.toUtf8() + "\n");
    const QStringList sign{"openssl",
                           "x509",
                           "-req",
                           "-in",
                           file(name + ".csr"),
                           "-CA",
                           file(authority + ".pem"),
                           "-CAkey",
                           file(authority + ".key"),
                           "-CAcreateserial",
                           "-out",
                           file(name + ".pem"),
                           "-days",
                           "2",
                           "-extfile",
                           file(name + ".cnf")};
    // For Expired, faketime runs the signing at the start of 2020, so with -days 2 the certificate
    // is valid only for its first two days.
    return openssl(QStringList{"req"} + kNewKey +
                   QStringList{"-keyout", file(name + ".key"), "-out", file(name + ".csr"), "-subj",
                               "/CN=" + name}) &&
           run(datedIn2020 ? QStringList{"faketime", "2020-01-01 00:00:00"} + sign : sign);
}

QString TestCertificates::certificate(Kind kind) const {
    return file(fileNameOf(kind) + ".pem");
}

QString TestCertificates::key(Kind kind) const {
    return file(fileNameOf(kind) + ".key");
}

QString TestCertificates::nginxConfig(Kind kind) const {
    return QStringLiteral("ssl_certificate %1; ssl_certificate_key %2;")
        .arg(certificate(kind), key(kind));
}
