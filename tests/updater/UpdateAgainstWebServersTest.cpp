// Whole update runs, in this process, against the web servers an update
// server is likely to be: nginx, Apache and lighttpd with their own answers to
// HEAD, ranges, If-Range and 416, and Python's http.server, which has no
// ranges at all. Whatever the copy left by an earlier run holds, the installed
// file must end byte for byte the server's current one.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <memory>
#include <mutex>
#include <optional>

#include "Gb18030.h"
#include "HttpDownload.h"
#include "NginxServer.h"
#include "RecordingProgress.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "UpdateRun.h"
#include "UpdaterTestSupport.h"
#include "WebServers.h"

namespace {

enum class Server { Nginx, Apache, Lighttpd, PythonHttp };

const char* serverName(Server server) {
    switch (server) {
        case Server::Nginx:
            return "Nginx";
        case Server::Apache:
            return WebServer::name(WebServer::Kind::Apache);
        case Server::Lighttpd:
            return WebServer::name(WebServer::Kind::Lighttpd);
        case Server::PythonHttp:
            return WebServer::name(WebServer::Kind::PythonHttp);
    }
    return "";
}

// One of the servers over a folder, seen only through its address.
class RunningServer {
  public:
    RunningServer(Server server, const QString& root) {
        if (server == Server::Nginx)
            FNginx = std::make_unique<NginxServer>(root);
        else
            FOther = std::make_unique<WebServer>(server == Server::Apache ? WebServer::Kind::Apache
                                                 : server == Server::Lighttpd
                                                     ? WebServer::Kind::Lighttpd
                                                     : WebServer::Kind::PythonHttp,
                                                 root);
    }
    bool isRunning() const { return FNginx ? FNginx->isRunning() : FOther->isRunning(); }
    QString hostAndPort() const { return FNginx ? FNginx->hostAndPort() : FOther->hostAndPort(); }

  private:
    std::unique_ptr<NginxServer> FNginx;
    std::unique_ptr<WebServer> FOther;
};

// The run's window, reduced to what it was shown.
class RecordingView : public RecordingProgressOf<UpdateView> {
  public:
    void startMainProgram(const QString&) override {}
    void postUpdateDone() override {}
    // The lengths the bar ran over, but the 100 of the manifest's fetch.
    QList<qint64> maxima() const {
        QList<qint64> maxima;
        for (const auto& [maximum, position] : steps())
            if (maximum != 100) maxima.append(maximum);
        return maxima;
    }
};

const QString kDateTime = QStringLiteral("2030-01-01 00:00:00");
const QString kLaterDateTime = QStringLiteral("2030-01-02 00:00:00");
const QString kDiscarded = QString::fromUtf8("临时文件已作废，重新下载Main.exe...");

struct EarlierRun {
    QByteArray served;  // the version an earlier run fetched
    qint64 kept;        // how much of it that run left in its copy
};

struct ServerCase {
    const char* name;
    std::optional<EarlierRun> earlier;  // nothing: no copy left
    QByteArray servedNow;
    bool copyDiscarded;  // the copy is not of the current version
};

const QByteArray kOld = patternBytes(300000, 21);

std::vector<ServerCase> serverCases() {
    return {
        {"FreshUpdate", std::nullopt, kOld, false},
        {"ResumeAfterACut", EarlierRun{kOld, 120000}, kOld, false},
        {"CompleteButNotInstalled", EarlierRun{kOld, 300000}, kOld, false},
        {"ChangedSameSize", EarlierRun{kOld, 120000}, patternBytes(300000, 22), true},
        {"ChangedSmallerThanTheCopy", EarlierRun{kOld, 200000}, patternBytes(150000, 23), true},
        {"ChangedLarger", EarlierRun{kOld, 120000}, patternBytes(450000, 24), true},
        {"ChangedAfterACompleteCopy", EarlierRun{kOld, 300000}, patternBytes(300000, 25), true},
    };
}

struct Row {
    Server server;
    ServerCase serverCase;
};

std::vector<Row> rows() {
    std::vector<Row> all;
    for (Server server : {Server::Nginx, Server::Apache, Server::Lighttpd})
        for (const ServerCase& serverCase : serverCases()) all.push_back({server, serverCase});
    all.push_back({Server::PythonHttp, serverCases().front()});
    return all;
}

class UpdateAgainstWebServersTest : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override { QDir(FProgram.path()).mkpath("update"); }

    QString programFolder() const { return FProgram.path() + '/'; }
    void serve(const QByteArray& bytes, const QDateTime& time, const QString& dateTime) {
        FServed.write(ServedPath("QV_Lodvik.htm"),
                      ("[Main.exe]\r\ndatetime=" + dateTime + "\r\n").toUtf8());
        FServed.write(ServedPath("Date.txt"), "2030-01-01");
        const QString path = FServed.file(ServedPath("Main.exe"));
        writeFileBytes(path, bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    TempFolder FServed;
    TempFolder FProgram;
};

TEST_P(UpdateAgainstWebServersTest, InstalledFileIsTheServersCurrentOne) {
    const Row& row = GetParam();
    const ServerCase& serverCase = row.serverCase;
    const QDateTime before = QDateTime::currentDateTime().addSecs(-3600);
    const QString copy = programFolder() + "update/Main.exe";
    serve(serverCase.earlier ? serverCase.earlier->served : serverCase.servedNow, before,
          kDateTime);
    RunningServer server(row.server, FServed.path());
    ASSERT_TRUE(server.isRunning()) << serverName(row.server) << " did not start";

    if (serverCase.earlier) {
        // What an earlier run left: its copy, cut where the run ended.
        HttpDownloader earlierRun(nullptr);
        ASSERT_TRUE(
            earlierRun
                .HttpDownload("http://" + server.hostAndPort() + "/update/QV_Lodvik/Main.exe", copy,
                              kDateTime)
                .ok());
        ASSERT_TRUE(QFile::resize(copy, serverCase.earlier->kept));
        // The server's file changes later, with a later time and a later
        // datetime in the manifest, as a publish does. lighttpd names no
        // ETag or Last-Modified, so there the datetime is what tells.
        if (serverCase.copyDiscarded)
            serve(serverCase.servedNow, before.addSecs(600), kLaterDateTime);
    }

    RecordingView view;
    UpdateRun run(programFolder(), server.hostAndPort(), &view);
    run.run();

    EXPECT_EQ(readFileBytes(programFolder() + "Main.exe"), serverCase.servedNow);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(view.statuses().contains(kDiscarded), serverCase.copyDiscarded);
    const qint64 left = serverCase.earlier && !serverCase.copyDiscarded
                            ? serverCase.servedNow.size() - serverCase.earlier->kept
                            : serverCase.servedNow.size();
    // A resumed copy fetches only the rest; a complete one not a byte.
    if (left == 0)
        EXPECT_TRUE(view.maxima().isEmpty());
    else
        EXPECT_EQ(view.maxima().value(0), left);
    // Nothing is left in "update/" but the stored manifest and the lock.
    QStringList leftInUpdate =
        QDir(programFolder() + "update").entryList(QDir::Files | QDir::Hidden);
    leftInUpdate.removeAll(".novaroll.lock");
    EXPECT_EQ(leftInUpdate, QStringList{"update.ini"});
}

INSTANTIATE_TEST_SUITE_P(Servers, UpdateAgainstWebServersTest, ::testing::ValuesIn(rows()),
                         [](const auto& info) {
                             return std::string(serverName(info.param.server)) +
                                    info.param.serverCase.name;
                         });

// A file named in Chinese: the manifest names it in its GB18030 text, the
// request line carries the name's UTF-8 bytes percent-encoded, and a strict
// server finds the file under that name on its disk.
class ChineseNameTest : public ::testing::TestWithParam<Server> {};

TEST_P(ChineseNameTest, FileNamedInChineseIsInstalled) {
    TempFolder served;
    TempFolder program;
    QDir(program.path()).mkpath("update");
    const QString name = QString::fromUtf8("升级 程序.exe");
    const QByteArray file = patternBytes(100000, 26);
    served.write(ServedPath("QV_Lodvik.htm"), toGb18030("[" + name + "]\r\n"));
    served.write(ServedPath("Date.txt"), "2030-01-01");
    served.write(ServedPath(name), file);
    RunningServer server(GetParam(), served.path());
    ASSERT_TRUE(server.isRunning());

    RecordingView view;
    UpdateRun run(program.path() + '/', server.hostAndPort(), &view);
    run.run();

    EXPECT_EQ(program.read(name), file);
}

INSTANTIATE_TEST_SUITE_P(Servers, ChineseNameTest,
                         ::testing::Values(Server::Nginx, Server::PythonHttp),
                         [](const auto& info) { return std::string(serverName(info.param)); });

}  // namespace

namespace {

// Manifests written for the Windows tools name folders as "\\plugins\\",
// where the program folder, DIR and the name are joined and the doubled
// separator is one; the files land in the program folder's "plugins".
class WindowsDirTest : public ::testing::TestWithParam<Server> {};

TEST_P(WindowsDirTest, LeadingAndDoubledSeparatorsInstallBelowTheProgramFolder) {
    TempFolder served;
    TempFolder program;
    QDir(program.path()).mkpath("update");
    served.write(ServedPath("QV_Lodvik.htm"),
                 "[a.dll]\r\nDIR=\\plugins\\\r\n"
                 "[b.dll]\r\nDIR=\\\\plugins\\\\sub\\\r\n");
    served.write(ServedPath("Date.txt"), "2030-01-01");
    served.write(ServedPath("a.dll"), patternBytes(3000, 27));
    served.write(ServedPath("b.dll"), patternBytes(4000, 28));
    RunningServer server(GetParam(), served.path());
    ASSERT_TRUE(server.isRunning());

    RecordingView view;
    UpdateRun run(program.path() + '/', server.hostAndPort(), &view);
    run.run();

    EXPECT_EQ(program.read("plugins/a.dll"), patternBytes(3000, 27));
    EXPECT_EQ(program.read("plugins/sub/b.dll"), patternBytes(4000, 28));
    EXPECT_EQ(view.statuses().last(), QString::fromUtf8("升级完成：2个文件已更新"));
}

INSTANTIATE_TEST_SUITE_P(Servers, WindowsDirTest, ::testing::Values(Server::Nginx, Server::Apache),
                         [](const auto& info) { return std::string(serverName(info.param)); });

}  // namespace

namespace {

// Runs over HTTPS: the update server named with its scheme, its certificate
// checked against the authority the test makes the run trust, and redirects
// followed from http to https but never back.
class HttpsUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(FCertificates.made());
        QDir(FProgram.path()).mkpath("update");
        FServed.write(ServedPath("QV_Lodvik.htm"), "[a.dll]\r\n");
        FServed.write(ServedPath("Date.txt"), "2030-01-01");
        FServed.write(ServedPath("a.dll"), kFileBytes);
    }
    // A whole run against host, trusting the test's authority when asked to.
    QStringList runAgainst(const QString& host, bool trustTestAuthority = true) {
        PageFetchLimits pages;
        DownloadLimits downloads;
        if (trustTestAuthority) pages.caBundle = downloads.caBundle = FCertificates.caBundle();
        RecordingView view;
        UpdateRun run(FProgram.path() + '/', host, &view, pages, downloads);
        run.run();
        return view.statuses();
    }
    QString updateLog() const { return fromGb18030(FProgram.read("log/update.log")); }

    const QByteArray kFileBytes = patternBytes(150000, 29);
    TestCertificates FCertificates;
    TempFolder FServed;
    TempFolder FProgram;
};

TEST_F(HttpsUpdateTest, ServerWithACertificateOfATrustedAuthorityInstalls) {
    NginxServer https(FServed.path(), FCertificates.nginxConfig(), "ssl");
    ASSERT_TRUE(https.isRunning());

    runAgainst("https://" + https.hostAndPort());

    EXPECT_EQ(FProgram.read("a.dll"), kFileBytes);
    EXPECT_EQ(RequestsFor(https.requestLog(), "a.dll"),
              (QStringList{"HEAD /update/QV_Lodvik/a.dll HTTP/1.1 200 0",
                           "GET /update/QV_Lodvik/a.dll HTTP/1.1 206 150000"}));
}

TEST_F(HttpsUpdateTest, CertificateOfAnUnknownAuthorityIsRefused) {
    NginxServer https(FServed.path(), FCertificates.nginxConfig(), "ssl");
    ASSERT_TRUE(https.isRunning());

    const QStringList statuses = runAgainst("https://" + https.hostAndPort(), false);

    EXPECT_FALSE(FProgram.exists("a.dll"));
    EXPECT_EQ(statuses.last(),
              QString::fromUtf8("没有更新任何文件：升级服务器的证书是自签名的或由本机不信任的机构签"
                                "发，请把签发机构加入系统证书，详见 log/update.log"));
    EXPECT_TRUE(https.requestLog().isEmpty());
}

TEST_F(HttpsUpdateTest, RedirectFromHttpToHttpsIsFollowed) {
    NginxServer https(FServed.path(), FCertificates.nginxConfig(), "ssl");
    ASSERT_TRUE(https.isRunning());
    NginxServer http(FServed.path(),
                     QStringLiteral("location /update/ { return 301 https://%1$request_uri; }")
                         .arg(https.hostAndPort()));
    ASSERT_TRUE(http.isRunning());

    runAgainst(http.hostAndPort());

    EXPECT_EQ(FProgram.read("a.dll"), kFileBytes);
    EXPECT_EQ(RequestsFor(https.requestLog(), "a.dll").size(), 2);
}

TEST_F(HttpsUpdateTest, RedirectFromHttpsBackToHttpIsRefused) {
    NginxServer http(FServed.path());
    ASSERT_TRUE(http.isRunning());
    NginxServer https(FServed.path(),
                      FCertificates.nginxConfig() +
                          QStringLiteral(" location = /update/QV_Lodvik/a.dll { return 302 "
                                         "http://%1$request_uri; }")
                              .arg(http.hostAndPort()),
                      "ssl");
    ASSERT_TRUE(https.isRunning());

    const QStringList statuses = runAgainst("https://" + https.hostAndPort());

    EXPECT_FALSE(FProgram.exists("a.dll"));
    EXPECT_TRUE(RequestsFor(http.requestLog(), "a.dll").isEmpty());
    EXPECT_TRUE(statuses.contains(QString::fromUtf8("a.dll下载失败：升级服务器转向了不安全的地址")))
        << statuses.join('\n').toStdString();
    EXPECT_TRUE(updateLog().contains(
        QString::fromUtf8("a.dll：失败：下载失败：升级服务器转向了不安全的地址")))
        << updateLog().toStdString();
}

}  // namespace
