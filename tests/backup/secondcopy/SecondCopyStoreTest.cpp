#include <gtest/gtest.h>

#include <QDir>
#include <atomic>
#include <memory>

#include "ImmutableFolder.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SecondCopySides.h"
#include "SecondCopyStore.h"
#include "TempFolder.h"

// What every kind of target promises (SecondCopyStore.h), shown on a folder
// and on a real OpenSSH server: the copy whole under its name and proven,
// replaced, listed and deleted, and nothing left under the name by a copy
// that read back different or was cancelled.

namespace {

enum class Transport { Folder, Sftp };

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::Folder ? "Folder" : "Sftp";
}

struct ProgressRecord {
    QList<std::pair<qint64, qint64>> calls;
    SecondCopyProgress recorder() {
        return [this](qint64 done, qint64 total) { calls.append({done, total}); };
    }
};

class SecondCopyStoreTest : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override {
        // A space in the folder: the SFTP commands must quote it.
        FCopies = FLocal.file("second copies");
        ASSERT_TRUE(QDir().mkpath(FCopies));
        if (GetParam() == Transport::Folder) return;
        FServer = std::make_unique<SshServer>();
        if (!FServer->isRunning()) GTEST_SKIP() << FServer->whyNotRunning().toStdString();
    }

    SecondCopyTarget target() const {
        return GetParam() == Transport::Folder ? FolderTarget(FCopies)
                                               : SftpTargetOn(*FServer, FCopies);
    }
    SecondCopyAccess access() const {
        return GetParam() == Transport::Folder ? SecondCopyAccess{} : SftpAccessOf(*FServer);
    }
    QString source(const QByteArray& bytes, const QString& name = "source.bak") const {
        FLocal.write(name, bytes);
        return FLocal.file(name);
    }
    QByteArray onTarget(const QString& name) const { return readFileBytes(FCopies + '/' + name); }

    TempFolder FLocal;
    QString FCopies;
    std::unique_ptr<SshServer> FServer;
};

}  // namespace

// The bytes on the target's disk are the source's, the temporary is gone,
// the digest is of the bytes read back and the progress counts the bytes
// sent and read back up to twice the size.
TEST_P(SecondCopyStoreTest, PutPlacesTheWholeFileUnderItsName) {
    const QByteArray bytes = patternBytes((9 << 20) + 123);
    ProgressRecord progress;
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target(), access(), source(bytes), "QV_Lodvik(2612140230).bak",
                      Sha256Of(bytes), progress.recorder());
    ASSERT_TRUE(placed.ok()) << placed.reason().toStdString();
    EXPECT_EQ(placed.value().location, SecondCopyLocation(target(), "QV_Lodvik(2612140230).bak"));
    EXPECT_EQ(placed.value().size, bytes.size());
    EXPECT_EQ(placed.value().sha256, Sha256Of(bytes));
    EXPECT_TRUE(onTarget("QV_Lodvik(2612140230).bak") == bytes);
    EXPECT_EQ(NamesIn(FCopies), QStringList{"QV_Lodvik(2612140230).bak"});
    ASSERT_FALSE(progress.calls.isEmpty());
    EXPECT_EQ(progress.calls.last(), std::make_pair(2 * bytes.size(), 2 * bytes.size()));
    for (qsizetype i = 0; i < progress.calls.size(); ++i) {
        EXPECT_EQ(progress.calls[i].second, 2 * bytes.size());
        if (i > 0) {
            EXPECT_GE(progress.calls[i].first, progress.calls[i - 1].first);
        }
    }
}

// Quotes, a backslash and spaces in the name: the SFTP commands that remove
// the old copy and rename the new one must quote them.
TEST_P(SecondCopyStoreTest, PutAgainReplacesTheCopy) {
    const QByteArray first = patternBytes(3 << 20, 1);
    const QByteArray second = patternBytes((2 << 20) + 7, 2);
    const QString name = "say \"备份\" \\ now.bak";
    ASSERT_TRUE(PutSecondCopy(target(), access(), source(first), name, {}).ok());
    const Result<SecondCopyPlaced> again =
        PutSecondCopy(target(), access(), source(second), name, Sha256Of(second));
    ASSERT_TRUE(again.ok()) << again.reason().toStdString();
    EXPECT_TRUE(onTarget(name) == second);
    EXPECT_EQ(NamesIn(FCopies), QStringList{name});
}

// A backup that changes while it is sent (cut short or grown): the put fails
// saying so, and no copy of neither version stays under the name.
TEST_P(SecondCopyStoreTest, SourceChangedWhileSentLeavesNothing) {
    const qint64 size = 12 << 20;
    const struct {
        const char* label;
        qint64 changedSize;
    } cases[] = {{"cut short", 6 << 20}, {"grown", size + 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString file = source(patternBytes(size, 6));
        bool changed = false;
        const SecondCopyProgress changeOnFirstBytes = [&](qint64 done, qint64) {
            if (done == 0 || changed) return;
            changed = true;
            QFile(file).resize(c.changedSize);
        };
        const Result<SecondCopyPlaced> placed =
            PutSecondCopy(target(), access(), file, "h.bak", {}, changeOnFirstBytes);
        EXPECT_EQ(
            placed.reason(),
            QStringLiteral("备份文件 %1 在复制期间被改动了（开始时 %2 字节，复制中变为 %3 字节）")
                .arg(file)
                .arg(size)
                .arg(c.changedSize));
        EXPECT_TRUE(NamesIn(FCopies).isEmpty()) << NamesIn(FCopies).join(' ').toStdString();
    }
}

// The listing holds every file of the folder, a temporary left by a killed
// run included; a deleted copy is gone from the disk, and deleting it again
// is done too.
TEST_P(SecondCopyStoreTest, ListAndDelete) {
    ASSERT_TRUE(PutSecondCopy(target(), access(), source("first"), "one.bak", {}).ok());
    ASSERT_TRUE(PutSecondCopy(target(), access(), source("second!"), "two 2.bak", {}).ok());
    writeFileBytes(FCopies + "/.three.bak.uploading", "partial");
    const Result<QList<SecondCopyItem>> listed = ListSecondCopies(target(), access());
    ASSERT_TRUE(listed.ok()) << listed.reason().toStdString();
    QStringList names;
    for (const SecondCopyItem& item : listed.value()) {
        names.append(item.name);
        // The folder knows the sizes; the SFTP listing gives names only.
        if (GetParam() == Transport::Folder) {
            EXPECT_EQ(item.size, QFileInfo(FCopies + '/' + item.name).size());
        }
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{".three.bak.uploading", "one.bak", "two 2.bak"}));

    const Outcome deleted = DeleteSecondCopy(target(), access(), "two 2.bak");
    ASSERT_TRUE(deleted.ok()) << deleted.reason().toStdString();
    EXPECT_EQ(NamesIn(FCopies), (QStringList{".three.bak.uploading", "one.bak"}));
    const Outcome again = DeleteSecondCopy(target(), access(), "two 2.bak");
    EXPECT_TRUE(again.ok()) << again.reason().toStdString();
    EXPECT_EQ(onTarget("one.bak"), "first");
}

// A copy whose bytes are not those of the proven backup is no second copy:
// the put fails saying so and leaves neither the copy nor its temporary.
TEST_P(SecondCopyStoreTest, ReadBackUnlikeTheProvenBackupLeavesNothing) {
    const QByteArray bytes = patternBytes(2 << 20, 3);
    const Result<SecondCopyPlaced> placed = PutSecondCopy(
        target(), access(), source(bytes), "b.bak", Sha256Of(patternBytes(2 << 20, 4)));
    ASSERT_FALSE(placed.ok());
    EXPECT_TRUE(placed.reason().startsWith("第二份备份读回与原备份不一致，已删除 " +
                                           SecondCopyLocation(target(), "b.bak")))
        << placed.reason().toStdString();
    EXPECT_TRUE(NamesIn(FCopies).isEmpty()) << NamesIn(FCopies).join(' ').toStdString();
}

// Cancelled while the bytes move: nothing under the name, no temporary.
TEST_P(SecondCopyStoreTest, CancelLeavesNothing) {
    const QByteArray bytes = patternBytes(24 << 20, 5);
    std::atomic_bool cancel = false;
    const SecondCopyProgress cancelOnFirstBytes = [&](qint64 done, qint64) {
        if (done > 0) cancel = true;
    };
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target(), access(), source(bytes), "c.bak", {}, cancelOnFirstBytes, &cancel);
    ASSERT_FALSE(placed.ok());
    EXPECT_EQ(placed.reason(), "第二份备份已取消");
    EXPECT_TRUE(NamesIn(FCopies).isEmpty()) << NamesIn(FCopies).join(' ').toStdString();
}

// What cannot start says why before anything is sent.
TEST_P(SecondCopyStoreTest, UnusableSourceOrNameIsRefused) {
    const struct {
        QString file;
        QString name;
        QString reason;
    } cases[] = {
        {FLocal.file("missing.bak"), "d.bak",
         "无法读取备份文件 " + FLocal.file("missing.bak") + "：文件或文件夹不存在"},
        {FLocal.path(), "d.bak", "无法读取备份文件 " + FLocal.path() + "：是文件夹而不是文件"},
        {source("x"), "../d.bak", "第二份备份的文件名 “../d.bak” 不能用作文件名"},
        {source("x"), "", "第二份备份的文件名 “” 不能用作文件名"},
    };
    for (const auto& c : cases) {
        const Result<SecondCopyPlaced> placed =
            PutSecondCopy(target(), access(), c.file, c.name, {});
        EXPECT_EQ(placed.reason(), c.reason);
    }
    EXPECT_TRUE(NamesIn(FCopies).isEmpty()) << NamesIn(FCopies).join(' ').toStdString();
}

// A folder the copy may not write to: said as a permission refused, with
// nothing left in it.
TEST_P(SecondCopyStoreTest, FolderNotWritableSaysPermissionDenied) {
    const QString file = source("bytes");
    const ImmutableFolder locked(FCopies);
    if (!locked.isImmutable()) GTEST_SKIP() << "the folder cannot be made immutable here";
    const Result<SecondCopyPlaced> placed = PutSecondCopy(target(), access(), file, "i.bak", {});
    const QString expected =
        GetParam() == Transport::Folder
            ? "建立 " + FCopies + "/.i.bak.uploading 失败：权限不足"
            : QStringLiteral("权限不足：127.0.0.1:%1 拒绝访问第二份备份位置 %2")
                  .arg(FServer->port())
                  .arg(target().text);
    EXPECT_EQ(placed.reason(), expected);
    EXPECT_TRUE(NamesIn(FCopies).isEmpty()) << NamesIn(FCopies).join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Transports, SecondCopyStoreTest,
                         ::testing::Values(Transport::Folder, Transport::Sftp), TransportName);
