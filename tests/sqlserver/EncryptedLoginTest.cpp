// The login's encryption against the TDS stand-in speaking TLS: what each
// choice of QV_ENCRYPT does with each server, what the connection test says,
// and what the server received.
#include <gtest/gtest.h>

#include <QFile>

#include "ConnectionCheck.h"
#include "OdbcStatement.h"
#include "QtPrinters.h"
#include "SqlServerConnection.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "ThreadSqlConnection.h"
#include "TrustedCertificate.h"

namespace {

constexpr int kEncryptedLoginBoundSeconds = 5;

using Kind = TestCertificates::Kind;

// One TestCertificates for the whole test binary, built on the first call by a function-local
// static. Every case takes its certificate, key and CA bundle from it, and each test asserts
// made() before relying on it.
const TestCertificates& Certificates() {
    static const TestCertificates certificates;
    return certificates;
}

QString FingerprintOf(const QString& pemFile) {
    QFile file(pemFile);
    file.open(QIODevice::ReadOnly);
    return PemFingerprint(file.readAll());
}

// How the login is told to trust the server: no trust file at all, the test authority's CA bundle,
// or the served certificate file itself, which pins a self-signed certificate without any
// authority.
enum class Trust { None, TestAuthority, ItsOwnCertificate };

struct EncryptionCase {
    const char* name;
    const char* server;  // the stand-in's encryption
    Kind certificate;
    Trust trust;
    LoginEncryption encryption;
    // Compared as int with the check's verdict, so a mismatch prints as two numbers followed by
    // the full text.
    ConnectionVerdict verdict;
    // Lines the connection test's box holds, in order ("%fp" is the server
    // certificate's fingerprint, "%server" the data source).
    QStringList texts;
    // What the stand-in received: no login (-1), one in clear (0), one inside TLS (1).
    int login;
};

// Each row runs as its own test, named after its name field by the generator at the instantiation.
class EncryptedLoginTest : public ::testing::TestWithParam<EncryptionCase> {};

TEST_P(EncryptedLoginTest, TheTestSaysWhatWasEncryptedAndTheServerSawOnlyThat) {
    const EncryptionCase& c = GetParam();
    // ASSERT ends the test here, because without generated certificates every later expectation
    // would fail for the same reason.
    ASSERT_TRUE(Certificates().made());
    TdsStandIn::Options options;
    options.encryption = c.server;
    options.certificate = Certificates().certificate(c.certificate);
    options.key = Certificates().key(c.certificate);
    // Every row uses the same product version, so rows differ only in encryption, certificate and
    // trust.
    options.productVersion = "10.50.6000.34";
    TdsStandIn server(options);
    ASSERT_TRUE(server.isRunning());
    SqlServerLogin login{server.dataSource(), server.user(), server.password(), c.encryption};
    // With Trust::None the trust file stays as the brace initialisation above left it.
    if (c.trust == Trust::TestAuthority) login.trustFile = Certificates().caBundle();
    if (c.trust == Trust::ItsOwnCertificate) login.trustFile = options.certificate;

    const ConnectionCheckResult check =
        CheckSqlServerLogin(login, "QV_Lodvik", kEncryptedLoginBoundSeconds);
    // The whole check text is streamed on failure, so a wrong verdict shows what the check
    // actually said.
    EXPECT_EQ(int(check.verdict), int(c.verdict)) << ConnectionCheckText(check).toStdString();
    const QString text = ConnectionCheckText(check);
    const QString fingerprint = FingerprintOf(options.certificate);
    // The next search starts at the end of the previous match. Lines must appear in order but need
    // not be adjacent: with texts {A, B}, if A is found at 0 with size 5, B is searched from 5, so
    // B printed before A fails.
    qsizetype at = 0;
    // Taken by value, so the placeholders are replaced in a copy and the row itself stays
    // unchanged.
    for (QString expected : c.texts) {
        expected.replace("%fp", fingerprint).replace("%server", server.dataSource());
        const qsizetype found = text.indexOf(expected, at);
        EXPECT_GE(found, 0) << "missing: " << expected.toStdString()
                            << "\nin: " << text.toStdString();
        // A missing line leaves at where it was, so the lines after it are still searched from the
        // last match.
        if (found >= 0) at = found + expected.size();
    }
    const QList<TdsStandIn::ReceivedLogin> logins = server.receivedLogins();
    if (c.login < 0) {
        EXPECT_TRUE(logins.isEmpty()) << "the server received a password";
    } else {
        // ASSERT stops the test before logins[0] is read when the count is not exactly one.
        ASSERT_EQ(logins.size(), 1);
        // 1 means the single login arrived inside TLS, and 0 means it arrived in clear.
        EXPECT_EQ(logins[0].insideTls, c.login == 1);
    }
}

// The first expected line of every row whose verdict is Connected.
const QString kConnected = QString::fromUtf8("连接成功！");

// The generator uses each row's name as the test name, so names must be unique and consist only of
// letters, digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Choices, EncryptedLoginTest,
    ::testing::Values(
        EncryptionCase{
            "RequireWithACertificateFromATrustedAuthority",
            "required",
            Kind::Good,
            Trust::TestAuthority,
            LoginEncryption::Require,
            ConnectionVerdict::Connected,
            {kConnected, QString::fromUtf8("登录和整个会话都已加密。"),
             QString::fromUtf8("加密协议：TLSv1.2"), QString::fromUtf8("服务器证书：CN=good"),
             QString::fromUtf8("证书指纹（SHA-256）：%fp"), QString::fromUtf8("证书已验证。")},
            1},
        EncryptionCase{
            "RequireAgainstAServerWithoutTls",
            "notSupported",
            Kind::Good,
            Trust::TestAuthority,
            LoginEncryption::Require,
            ConnectionVerdict::EncryptionUnsupported,
            {QString::fromUtf8(
                 "服务器“%server”不支持加密登录，而连接设置要求必须加密：登录没有发送。"),
             QString::fromUtf8("请在服务器上启用加密")},
            -1},
        EncryptionCase{
            "RequireWithAnExpiredCertificate",
            "required",
            Kind::Expired,
            Trust::TestAuthority,
            LoginEncryption::Require,
            ConnectionVerdict::CertificateExpired,
            {QString::fromUtf8(
                 "服务器“%server”的证书（CN=expired，指纹 %fp）已过期或尚未生效：登录没有发送"),
             QString::fromUtf8("请在服务器上更换有效的证书。")},
            -1},
        EncryptionCase{"RequireWithACertificateForAnotherName",
                       "required",
                       Kind::WrongName,
                       Trust::TestAuthority,
                       LoginEncryption::Require,
                       ConnectionVerdict::CertificateWrongName,
                       {QString::fromUtf8("服务器“%server”的证书（CN=wrong-name，指纹 "
                                          "%fp）不是为“127.0.0.1”签发的：登录没有发送"),
                        QString::fromUtf8("请使用证书上的服务器名称连接")},
                       -1},
        EncryptionCase{
            "RequireWithAnUntrustedSelfSignedCertificate",
            "on",
            Kind::SelfSigned,
            Trust::None,
            LoginEncryption::Require,
            ConnectionVerdict::CertificateUntrusted,
            {QString::fromUtf8("服务器“%server”的证书（CN=127.0.0.1，指纹 %fp）不受信任"),
             QString::fromUtf8("可点击“信任此证书”")},
            -1},
        EncryptionCase{
            "RequireWithTheFallbackCertificate",
            "on",
            Kind::Fallback,
            Trust::None,
            LoginEncryption::Require,
            ConnectionVerdict::CertificateUntrusted,
            {QString::fromUtf8(
                 "只出示了它每次启动时自动生成的证书（指纹 %fp），无法验证：登录没有发送"),
             QString::fromUtf8("请在服务器上安装证书")},
            -1},
        EncryptionCase{
            "RequestWithATrustedSelfSignedCertificate",
            "off",
            Kind::SelfSigned,
            Trust::ItsOwnCertificate,
            LoginEncryption::Request,
            ConnectionVerdict::Connected,
            {kConnected, QString::fromUtf8("登录和整个会话都已加密。"),
             QString::fromUtf8("证书指纹（SHA-256）：%fp"), QString::fromUtf8("证书已验证。")},
            1},
        EncryptionCase{
            "RequestAgainstAServerWithoutTls",
            "notSupported",
            Kind::Good,
            Trust::None,
            LoginEncryption::Request,
            ConnectionVerdict::Connected,
            {kConnected, QString::fromUtf8("服务器不支持加密：登录没有加密，密码以明文传送。")},
            0},
        EncryptionCase{"RequestWithTheFallbackCertificate",
                       "off",
                       Kind::Fallback,
                       Trust::None,
                       LoginEncryption::Request,
                       ConnectionVerdict::Connected,
                       {kConnected, QString::fromUtf8("登录已加密，登录后的会话没有加密。"),
                        QString::fromUtf8("服务器证书：CN=SSL_Self_Signed_Fallback"),
                        QString::fromUtf8("证书指纹（SHA-256）：%fp"),
                        QString::fromUtf8("服务器重启后就会更换，不能长期信任"),
                        QString::fromUtf8("请在服务器上安装证书")},
                       1},
        EncryptionCase{
            "OffKeepsTheLoginInClear",
            "off",
            Kind::SelfSigned,
            Trust::None,
            LoginEncryption::Off,
            ConnectionVerdict::Connected,
            {kConnected,
             QString::fromUtf8("连接设置为不加密：登录和会话都没有加密，密码以明文传送。")},
            0}),
    [](const auto& info) { return std::string(info.param.name); });

// Trust on first use, then another server at the same address: the login is
// refused before the password goes out, naming both fingerprints, by the
// connection test and by a worker alike.
TEST(TrustedCertificateTest, AnImpostorWithAnotherCertificateReceivesNoPassword) {
    // Uses the same shared certificates as the parameterised test, so it also stops early when
    // they were not made.
    ASSERT_TRUE(Certificates().made());
    TempFolder folder;
    // A settings file inside a temporary folder. TrustCertificate stores the accepted certificate
    // in relation to it, and TrustedCertificatePath finds it again.
    const QString settings = folder.file("MySet.ini");
    TdsStandIn::Options options;
    // The first server has encryption "off" and a self-signed certificate, and the first login is
    // built without encryption or trust fields, yet the check must still connect and offer trust.
    options.encryption = "off";
    options.certificate = Certificates().certificate(Kind::SelfSigned);
    options.key = Certificates().key(Kind::SelfSigned);
    // The port and the trusted fingerprint outlive the first server's scope: the impostor reuses
    // the port, and the expected text names the fingerprint.
    quint16 port = 0;
    QString trusted;
    {
        TdsStandIn server(options);
        ASSERT_TRUE(server.isRunning());
        port = server.port();
        const ConnectionCheckResult first =
            CheckSqlServerLogin({server.dataSource(), server.user(), server.password()},
                                "QV_Lodvik", kEncryptedLoginBoundSeconds);
        ASSERT_EQ(int(first.verdict), int(ConnectionVerdict::Connected));
        // Trust may only be stored after the check offers it for this certificate.
        ASSERT_TRUE(OffersCertificateTrust(first)) << ConnectionCheckText(first).toStdString();
        // Stores the PEM the server presented as the trusted certificate for these settings.
        ASSERT_TRUE(TrustCertificate(settings, first.tls.certificatePem).ok());
        trusted = first.tls.fingerprint;
        EXPECT_EQ(trusted, FingerprintOf(options.certificate));
    }
    // The stored certificate file must be readable by other users.
    EXPECT_EQ(QFile(TrustedCertificatePath(settings)).permissions() & QFile::ReadOther,
              QFile::ReadOther);

    // The options are unchanged except for the Impostor certificate and key and a fixed port, so
    // the impostor answers at the address trusted before.
    options.certificate = Certificates().certificate(Kind::Impostor);
    options.key = Certificates().key(Kind::Impostor);
    options.port = port;
    TdsStandIn impostor(options);
    ASSERT_TRUE(impostor.isRunning());
    const QString impostorFingerprint = FingerprintOf(options.certificate);
    // Encryption is only requested, not required, but the stored trust file is given, so the
    // certificate mismatch alone must stop the login.
    const SqlServerLogin login{impostor.dataSource(), impostor.user(), impostor.password(),
                               LoginEncryption::Request, TrustedCertificatePath(settings)};
    // The expected cause names the data source, then the presented fingerprint, then the trusted
    // one, in the order of the arg substitution.
    const QString cause = QString::fromUtf8(
                              "服务器“%1”出示的证书与已信任的证书不同（服务器出示的指纹 %2，"
                              "已信任的指纹 %3）：可能有其他机器冒充该服务器，登录没有发送")
                              .arg(impostor.dataSource(), impostorFingerprint, trusted);

    const ConnectionCheckResult check =
        CheckSqlServerLogin(login, "QV_Lodvik", kEncryptedLoginBoundSeconds);
    EXPECT_EQ(int(check.verdict), int(ConnectionVerdict::CertificateChanged));
    // Uses startsWith because the check's text may continue after the cause.
    EXPECT_TRUE(ConnectionCheckText(check).startsWith(cause))
        << ConnectionCheckText(check).toStdString();

    // The same login through a connection open, as a worker would make it. It must throw
    // DatabaseRoutineError whose message is the cause plus a final full stop, and reaching
    // ADD_FAILURE means it logged in.
    ThreadSqlConnection connection;
    try {
        OpenSqlServerConnection(connection.database(), login, "QV_Lodvik",
                                kEncryptedLoginBoundSeconds);
        ADD_FAILURE() << "logged in to the impostor";
    } catch (const DatabaseRoutineError& error) {
        EXPECT_EQ(error.message(), cause + QString::fromUtf8("。"));
    }
    // Neither the check nor the connection open may have sent a login to the impostor.
    EXPECT_TRUE(impostor.receivedLogins().isEmpty()) << "the impostor received a password";
}

}  // namespace
