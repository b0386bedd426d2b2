// What a user is told about an https update server's certificate, and which
// authorities the updater trusts: the same ones as the curl command on the
// same machine, whether an office appended its authority to the system's
// bundle or named a bundle with SSL_CERT_FILE. Every server is nginx on
// loopback with certificates the test made.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <memory>
#include <optional>
#include <vector>

#include "NginxServer.h"
#include "PageFetch.h"
#include "PrivateNamespace.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "UpdaterTestSupport.h"

namespace {

using Kind = TestCertificates::Kind;

// The bundle the system's libcurl trusts by default.
QString defaultBundle() {
    return QString::fromLocal8Bit(curl_version_info(CURLVERSION_NOW)->cainfo);
}

// The system's bundle with the test's authority appended, the way an office
// adds its own: "cat office-ca.pem >> bundle".
QByteArray bundleWithTestAuthority(const TestCertificates& certificates) {
    return readFileBytes(defaultBundle()) + readFileBytes(certificates.caBundle());
}

// curl's exit code for a GET of url, in this process's environment.
int curlExitCode(const QString& url) {
    QProcess curl;
    curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    curl.start("curl", {"-sS", "-o", "/dev/null", "--max-time", "10", url});
    EXPECT_TRUE(curl.waitForFinished(20000));
    return curl.exitCode();
}

// A variable of this process's environment set (or, given nothing, unset)
// for a while, as it was after.
class EnvironmentVariable {
  public:
    EnvironmentVariable(const char* name, const std::optional<QString>& value)
        : FName(name), FBefore(qgetenv(name)), FWasSet(qEnvironmentVariableIsSet(name)) {
        if (value) {
            qputenv(name, value->toLocal8Bit());
        } else {
            qunsetenv(name);
        }
    }
    ~EnvironmentVariable() {
        if (FWasSet) {
            qputenv(FName, FBefore);
        } else {
            qunsetenv(FName);
        }
    }

  private:
    const char* FName;
    QByteArray FBefore;
    bool FWasSet;
};

class HttpsCertificatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FCertificates.made());
        FServed.write(ServedPath("Date.txt"), "2030-01-01");
        FServed.write(ServedPath("QV_Lodvik.htm"), "[a.dll]\r\n");
        FServed.write(ServedPath("a.dll"), kFileBytes);
        FTrust.write("bundle.pem", bundleWithTestAuthority(FCertificates));
    }

    const QByteArray kFileBytes = patternBytes(20000, 41);
    TestCertificates FCertificates;
    TempFolder FServed;
    TempFolder FTrust;
};

struct CertificateCase {
    const char* name;
    std::optional<Kind> certificate;  // nothing: a plain http port
    int curlExit;
    std::optional<DownloadCode> refusal;
    const char* reason;
};

TEST_F(HttpsCertificatesTest, EachCertificateHasItsOwnReasonAndCurlAgrees) {
    const CertificateCase cases[] = {
        {"good", Kind::Good, 0, std::nullopt, ""},
        {"expired", Kind::Expired, 60, DownloadCode::CertificateExpired,
         "升级服务器的证书已过期或尚未生效，请服务器管理员更换证书"},
        {"wrong name", Kind::WrongName, 60, DownloadCode::CertificateWrongName,
         "升级服务器的证书不是为这个地址签发的，请使用证书上的名称"},
        {"self-signed", Kind::SelfSigned, 60, DownloadCode::CertificateUntrusted,
         "升级服务器的证书是自签名的或由本机不信任的机构签发，请把签发机构加入系统证书"},
        {"unknown issuer", Kind::UnknownIssuer, 60, DownloadCode::CertificateUntrusted,
         "升级服务器的证书是自签名的或由本机不信任的机构签发，请把签发机构加入系统证书"},
        {"plain http port", std::nullopt, 35, DownloadCode::NotTls,
         "升级服务器的这个端口不是https，请改用http地址或https端口"},
    };
    // The variables a machine may have set that would name another store.
    const char* const kStoreVariables[] = {"CURL_CA_BUNDLE", "SSL_CERT_DIR", "SSL_CERT_FILE"};
    std::vector<std::unique_ptr<EnvironmentVariable>> unset;
    for (const char* variable : kStoreVariables)
        unset.push_back(std::make_unique<EnvironmentVariable>(variable, std::nullopt));

    for (const CertificateCase& c : cases) {
        SCOPED_TRACE(c.name);
        NginxServer nginx(FServed.path(),
                          c.certificate ? FCertificates.nginxConfig(*c.certificate) : QString(),
                          c.certificate ? QStringLiteral("ssl") : QString());
        ASSERT_TRUE(nginx.isRunning());
        const QString url = "https://" + nginx.hostAndPort() + "/" + ServedPath("Date.txt");
        // The office's bundle named by either variable curl reads one from.
        for (const char* variable : {"SSL_CERT_FILE", "CURL_CA_BUNDLE"}) {
            SCOPED_TRACE(variable);
            const EnvironmentVariable named(variable, FTrust.file("bundle.pem"));
            EXPECT_EQ(curlExitCode(url), c.curlExit);
            HttpPageClient client;
            const PageAnswer answer = client.get(url);
            if (answer.ok()) {
                EXPECT_EQ(answer.value(), "2030-01-01");
                EXPECT_FALSE(c.refusal) << "fetched";
            } else {
                const DownloadOutcome& why = answer.outcome();
                ASSERT_TRUE(c.refusal) << why.logReason().toStdString();
                EXPECT_EQ(why.code(), *c.refusal) << why.logReason().toStdString();
                EXPECT_EQ(why.reason(), QString::fromUtf8(c.reason));
                // libcurl's own words follow in parentheses.
                EXPECT_TRUE(why.logReason().startsWith(why.reason() + QStringLiteral(u"（")))
                    << why.logReason().toStdString();
                EXPECT_FALSE(why.detail().isEmpty());
            }
        }
    }
}

// The updater program as shipped trusts no bundle of its own: an authority
// appended to the system's default bundle makes the update go through, as it
// makes curl's GET go through, and without it both refuse. The bundle is laid
// over the system's one in a mount namespace of the test's own.
TEST_F(HttpsCertificatesTest, AuthorityAppendedToTheDefaultBundleIsTrustedAsCurlTrustsIt) {
    NginxServer https(FServed.path(), FCertificates.nginxConfig(Kind::Good), "ssl");
    ASSERT_TRUE(https.isRunning());
    const QString host = "https://" + https.hostAndPort();

    for (const bool appended : {true, false}) {
        SCOPED_TRACE(appended ? "appended" : "system bundle as it is");
        TempFolder root;
        const QString programFolder = root.folder();
        ASSERT_TRUE(QFile::copy(NOVAROLL_UNDER_TEST, programFolder + "Novaroll"));
        QFile::setPermissions(
            programFolder + "Novaroll",
            QFile::permissions(programFolder + "Novaroll") | QFileDevice::ExeOwner);
        WriteMainProgramStandIn(programFolder);

        const QString script = QStringLiteral(
            "if [ \"$1\" = yes ]; then mount --bind \"$2\" \"$3\" || exit 98; fi\n"
            "curl -sS -o /dev/null --max-time 10 \"$4\"; echo $? > \"$5\"\n"
            "exec \"$6\"\n");
        QString refusal;
        const std::optional<QStringList> command =
            PrivateNamespaceCommand({}, script,
                                    {appended ? "yes" : "no", FTrust.file("bundle.pem"),
                                     defaultBundle(), host + "/" + ServedPath("Date.txt"),
                                     root.file("curl-exit"), programFolder + "Novaroll"},
                                    &refusal);
        if (!command)
            GTEST_SKIP() << "this machine refuses mount namespaces: " << refusal.toStdString();

        QProcess run;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name :
             {"SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE", "NOVAROLL_TEST_CA_BUNDLE"})
            environment.remove(name);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("NOVAROLL_TEST_UPDATE_HOST", host);
        run.setProcessEnvironment(environment);
        run.setProcessChannelMode(QProcess::ForwardedChannels);
        run.start(command->first(), command->mid(1));
        ASSERT_TRUE(run.waitForFinished(60000));
        ASSERT_EQ(run.exitCode(), 0);

        EXPECT_EQ(readFileBytes(root.file("curl-exit")).trimmed(), appended ? "0" : "60");
        EXPECT_EQ(readFileBytes(programFolder + "a.dll"), appended ? kFileBytes : QByteArray());
        // The main program starts either way; its mark is in before the folder goes.
        EXPECT_TRUE(WaitForFile(MainProgramMarker(programFolder), 20000));
    }
}

}  // namespace
