#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "FolderLook.h"
#include "QtPrinters.h"
#include "SecondCopyAccess.h"
#include "TempFolder.h"

namespace {

void SetMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

}  // namespace

TEST(S3CredentialsTest, FileSitsBesideTheSettings) {
    EXPECT_EQ(S3CredentialsFilePath("/opt/Dormivo/"), "/opt/Dormivo/SecondCopyS3.ini");
}

// The secret is used only from a file no one else may read; a readable one
// is refused with its mode and how to fix it.
TEST(S3CredentialsTest, ReadOnlyFromAFileOfOurOwn) {
    TempFolder folder;
    const QString path = S3CredentialsFilePath(folder.folder());
    folder.write("SecondCopyS3.ini",
                 "# keys of the backup bucket\naccess_key_id = AKIDEXAMPLE\n"
                 "secret_access_key=wJalrXUtnFEMI/K7MDENG\n");
    const struct {
        mode_t mode;
        bool accepted;
    } cases[] = {{0600, true}, {0400, true}, {0644, false}, {0640, false}, {0604, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SetMode(path, c.mode);
        const Result<S3Credentials> read = ReadS3Credentials(path);
        ASSERT_EQ(read.ok(), c.accepted) << read.reason().toStdString();
        if (c.accepted) {
            EXPECT_EQ(read.value().accessKeyId, "AKIDEXAMPLE");
            EXPECT_EQ(read.value().secretAccessKey, "wJalrXUtnFEMI/K7MDENG");
        } else {
            EXPECT_EQ(
                read.reason(),
                QStringLiteral("S3 凭据文件 %1 的权限为 %2，同组或其他用户可以读取，不予使用；"
                               "请改为 600（chmod 600 %1）")
                    .arg(path)
                    .arg(c.mode, 3, 8, QLatin1Char('0')));
        }
    }
}

// A file another user owns could have been put there for the tool to use:
// refused whatever its mode. Only root can give a file away to show it.
TEST(S3CredentialsTest, FileOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file another user's";
    TempFolder folder;
    const QString path = S3CredentialsFilePath(folder.folder());
    folder.write("SecondCopyS3.ini", "access_key_id=AKID\nsecret_access_key=s\n");
    SetMode(path, 0600);
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_EQ(ReadS3Credentials(path).reason(),
              "S3 凭据文件 " + path +
                  " 属于另一个用户（uid 65534），不予使用；它应属于运行备份的用户，权限为 600");
}

TEST(S3CredentialsTest, MissingFileOrKeyIsSaid) {
    TempFolder folder;
    const Result<S3Credentials> missing = ReadS3Credentials(folder.file("none.ini"));
    EXPECT_EQ(missing.reason(),
              "无法读取 S3 凭据文件 " + folder.file("none.ini") + "：文件或文件夹不存在");
    folder.write("half.ini", "access_key_id=AKID\n");
    SetMode(folder.file("half.ini"), 0600);
    EXPECT_EQ(ReadS3Credentials(folder.file("half.ini")).reason(),
              "S3 凭据文件 " + folder.file("half.ini") + " 缺少 secret_access_key=");
}

// Written whole with mode 0600, also over a file that was readable by
// others, and read back the same.
TEST(S3CredentialsTest, WrittenFileIsOursAlone) {
    TempFolder folder;
    const QString path = S3CredentialsFilePath(folder.folder());
    const S3Credentials keys{"AKIDNEW", "s3cr3t=with=equals"};
    ASSERT_TRUE(WriteS3Credentials(path, keys).ok());
    EXPECT_EQ(ModeOf(path), 0600u);
    EXPECT_EQ(folder.read("SecondCopyS3.ini"),
              "access_key_id=AKIDNEW\nsecret_access_key=s3cr3t=with=equals\n");
    SetMode(path, 0644);
    ASSERT_TRUE(WriteS3Credentials(path, keys).ok());
    EXPECT_EQ(ModeOf(path), 0600u);
    const Result<S3Credentials> read = ReadS3Credentials(path);
    ASSERT_TRUE(read.ok()) << read.reason().toStdString();
    EXPECT_EQ(read.value().secretAccessKey, "s3cr3t=with=equals");
}

// The user's own SSH files, found as ssh finds them: the first private key
// of its order that is there, and ~/.ssh/known_hosts.
TEST(DefaultSshAccessTest, FindsTheUsersKeyAsSshDoes) {
    TempFolder home;
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const struct {
        QStringList present;
        QString chosen;
    } cases[] = {
        {{}, ""},
        {{"id_rsa"}, "id_rsa"},
        {{"id_rsa", "id_ecdsa"}, "id_ecdsa"},
        {{"id_rsa", "id_ecdsa", "id_ed25519"}, "id_ed25519"},
    };
    for (const auto& c : cases) {
        for (const QString& key : c.present) home.write(".ssh/" + key, "key");
        const SecondCopyAccess access = DefaultSshAccess();
        EXPECT_EQ(access.sshPrivateKey,
                  c.chosen.isEmpty() ? QString() : home.file(".ssh/" + c.chosen));
        EXPECT_EQ(access.knownHosts, home.file(".ssh/known_hosts"));
        EXPECT_TRUE(access.sshPublicKey.isEmpty());
    }
    qputenv("HOME", savedHome);
}
