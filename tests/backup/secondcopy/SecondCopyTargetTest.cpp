#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "SecondCopyStore.h"
#include "SecondCopyTarget.h"

namespace {

using Kind = SecondCopyTarget::Kind;

struct GoodTarget {
    const char* label;
    QString url;
    QString endpoint;
    QString region;
    Kind kind;
    QString path;
    QString user;
    QString host;
    int port;
    QString bucket;
    QString wantEndpoint;
    QString wantRegion;
};

struct BadTarget {
    const char* label;
    QString url;
    QString endpoint;
    // A part of the reason that names what is wrong.
    QString reasonSays;
};

const QString kUnknown = QStringLiteral("第二份备份位置无法识别：");

}  // namespace

// Every accepted spelling gives the parts the transfers use, decoded and in
// one form: folders cleaned, the default port and region, a prefix ending in
// "/".
TEST(SecondCopyTargetTest, AcceptedTargetsGiveTheirParts) {
    const QString none;
    const GoodTarget cases[] = {
        {"folder", "/mnt/备份/第二份/", none, none, Kind::Folder, "/mnt/备份/第二份", none, none,
         22, none, none, none},
        {"folder with dots", "/mnt/a/../b//c", none, none, Kind::Folder, "/mnt/b/c", none, none, 22,
         none, none, none},
        {"folder with blanks around", "  /srv/copy \t", none, none, Kind::Folder, "/srv/copy", none,
         none, 22, none, none, none},
        {"sftp default port", "sftp://backup@nas.lan/srv/dormivo", none, none, Kind::Sftp,
         "/srv/dormivo", "backup", "nas.lan", 22, none, none, none},
        {"sftp port and decoding", "sftp://b%40k@10.0.0.5:2222/srv/my%20copies/", none, none,
         Kind::Sftp, "/srv/my copies", "b@k", "10.0.0.5", 2222, none, none, none},
        {"sftp IPv6", "sftp://u@[::1]:2200/data", none, none, Kind::Sftp, "/data", "u", "::1", 2200,
         none, none, none},
        {"sftp root folder", "SFTP://u@h/", none, none, Kind::Sftp, "/", "u", "h", 22, none, none,
         none},
        {"s3 without prefix", "s3://dormivo-backups", "https://s3.example.com", none, Kind::S3, "",
         none, none, 22, "dormivo-backups", "https://s3.example.com", "us-east-1"},
        {"s3 prefix gains slash", "s3://dormivo-backups/night/lodvik", "http://127.0.0.1:9000/",
         "eu-west-3", Kind::S3, "night/lodvik/", none, none, 22, "dormivo-backups",
         "http://127.0.0.1:9000", "eu-west-3"},
        {"s3 prefix keeps slash", "s3://b.c-d/p/", "https://s3.example.com", none, Kind::S3, "p/",
         none, none, 22, "b.c-d", "https://s3.example.com", "us-east-1"},
    };
    for (const GoodTarget& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<SecondCopyTarget> parsed = ParseSecondCopyTarget(c.url, c.endpoint, c.region);
        ASSERT_TRUE(parsed.ok()) << parsed.reason().toStdString();
        const SecondCopyTarget& t = parsed.value();
        EXPECT_EQ(t.kind, c.kind);
        EXPECT_EQ(t.path, c.path);
        EXPECT_EQ(t.user, c.user);
        EXPECT_EQ(t.host, c.host);
        EXPECT_EQ(t.port, c.port);
        EXPECT_EQ(t.bucket, c.bucket);
        EXPECT_EQ(t.endpoint, c.wantEndpoint);
        EXPECT_EQ(t.region, c.wantRegion);
        EXPECT_EQ(t.text, c.url.trimmed());
    }
}

// What is refused says, in Chinese, which part is wrong, with the target as
// it was written.
TEST(SecondCopyTargetTest, RefusedTargetsSayWhatIsWrong) {
    const QString none;
    const QString endpoint = QStringLiteral("https://s3.example.com");
    const BadTarget cases[] = {
        {"empty", "  ", none, "没有设置第二份备份位置"},
        {"relative folder", "backup/second", none,
         kUnknown + "backup/second（应为绝对路径的文件夹"},
        {"windows folder", "D:\\备份", none, "应为绝对路径的文件夹、sftp://"},
        {"other scheme", "ftp://u@h/x", none, "应为绝对路径的文件夹、sftp://"},
        {"sftp without user", "sftp://nas.lan/srv", none, "缺少登录用户名"},
        {"sftp with password", "sftp://u:secret@nas.lan/srv", none, "不能含密码"},
        {"sftp without host", "sftp://u@/srv", none, "缺少服务器名"},
        {"sftp port zero", "sftp://u@h:0/srv", none, "端口应为 1 到 65535"},
        {"sftp port too big", "sftp://u@h:65536/srv", none, "端口应为 1 到 65535"},
        {"sftp port not a number", "sftp://u@h:ssh/srv", none, "端口应为 1 到 65535"},
        {"sftp without path", "sftp://u@h:22", none, "缺少服务器上的文件夹路径"},
        {"sftp home path", "sftp://u@h/~/copies", none, "绝对路径"},
        {"sftp control in path", "sftp://u@h/a%0Ab", none, "控制字符"},
        {"s3 without bucket", "s3:///prefix", endpoint, "缺少存储桶名"},
        {"s3 bad bucket", "s3://Big_Bucket/x", endpoint, "存储桶名 Big_Bucket 不合规则"},
        {"s3 without endpoint", "s3://bucket", none, "需要服务地址"},
        {"s3 endpoint not http", "s3://bucket", "ftp://s3.example.com", "应为 http:// 或 https://"},
        {"s3 endpoint without host", "s3://bucket", "https://", "应为 http:// 或 https://"},
    };
    for (const BadTarget& c : cases) {
        SCOPED_TRACE(c.label);
        const Result<SecondCopyTarget> parsed = ParseSecondCopyTarget(c.url, c.endpoint);
        ASSERT_FALSE(parsed.ok());
        EXPECT_TRUE(parsed.reason().contains(c.reasonSays)) << parsed.reason().toStdString();
    }
}

// The location a put reports names the copy the way a person would find it.
TEST(SecondCopyTargetTest, LocationsNameTheCopy) {
    const struct {
        QString url;
        QString endpoint;
        QString location;
    } cases[] = {
        {"/mnt/copy/", {}, "/mnt/copy/a.bak"},
        {"sftp://u@h/srv/x", {}, "sftp://u@h:22/srv/x/a.bak"},
        {"sftp://u@[::1]:2200/", {}, "sftp://u@[::1]:2200/a.bak"},
        {"s3://bucket/night", "https://s3.example.com", "s3://bucket/night/a.bak"},
        {"s3://bucket", "https://s3.example.com", "s3://bucket/a.bak"},
    };
    for (const auto& c : cases) {
        const Result<SecondCopyTarget> parsed = ParseSecondCopyTarget(c.url, c.endpoint);
        ASSERT_TRUE(parsed.ok()) << parsed.reason().toStdString();
        EXPECT_EQ(SecondCopyLocation(parsed.value(), "a.bak"), c.location);
    }
}
