#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "AccessCopy.h"
#include "BackupNames.h"
#include "FolderLook.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "TempFolder.h"

namespace {

ino_t InodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Flips one byte in the middle of the file, in place.
void DamageInPlace(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 middle = file.size() / 2;
    file.seek(middle);
    char byte = 0;
    file.getChar(&byte);
    file.seek(middle);
    file.putChar(char(byte ^ 0x5A));
}

const QString kVerifyFailed = QStringLiteral("备份文件校验失败：");

// The copy's view as a test sees it: a hook that runs on the copying thread
// once the copy is on disk, and the closing report.
class RecordingCopyView : public AccessCopyView {
  public:
    struct Report {
        bool succeeded;
        QString detail;
    };

    std::function<void(const QString& target)> onCopyWritten;

    void stepReached(int) override {}
    void copyWritten(const QString& target) override {
        if (onCopyWritten) onCopyWritten(target);
    }
    void copyFinished(bool succeeded, const QString& detail) override {
        const std::lock_guard lock(FLock);
        FReport = Report{succeeded, detail};
    }
    // Waits for the closing report; nothing when none came in time.
    std::optional<Report> waitForReport() {
        if (!QTest::qWaitFor([this] { return report().has_value(); }, 30000)) return std::nullopt;
        return report();
    }

  private:
    std::optional<Report> report() {
        const std::lock_guard lock(FLock);
        return FReport;
    }
    std::mutex FLock;
    std::optional<Report> FReport;
};

}  // namespace

TEST(AccessProofTest, BackupReadBackEqualToItsSourceIsProven) {
    TempFolder folder;
    const QByteArray data = patternBytes(9 << 20, 21);
    folder.write("QV_Lodvik.dat", data);
    std::vector<int> steps;
    const AccessBackupOutcome outcome =
        BackupAccessFile(folder.file("QV_Lodvik.dat"), folder.file("copy.dat"),
                         [&](int percent) { steps.push_back(percent); });
    EXPECT_TRUE(outcome.proven) << outcome.reason.toStdString();
    EXPECT_EQ(AccessBackupDetail(outcome), QStringLiteral("（已校验）"));
    EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(folder.read("copy.dat") == data);
    EXPECT_EQ(outcome.sha256.toHex(),
              QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(outcome.size, data.size());
}

// The copy is read back in ranges as it is written: a file that is empty,
// smaller than a page, or ends on, just past or between the ranges' edges is
// read back whole, each byte once, and proven with its own digest and size.
TEST(AccessProofTest, BackupOfAnySizeIsReadBackWhole) {
    constexpr int kRange = 4 << 20;
    struct Case {
        const char* name;
        int size;
    };
    const std::vector<Case> cases = {
        {"empty", 0},
        {"one byte", 1},
        {"less than a page", 4095},
        {"one range", kRange},
        {"one byte past a range", kRange + 1},
        {"one page short of two ranges", 2 * kRange - 4096},
        {"two and a half ranges", 2 * kRange + kRange / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QByteArray data = patternBytes(c.size, 29);
        folder.write("QV_Lodvik.dat", data);
        std::vector<int> steps;
        const AccessBackupOutcome outcome =
            BackupAccessFile(folder.file("QV_Lodvik.dat"), folder.file("copy.dat"),
                             [&](int percent) { steps.push_back(percent); });
        EXPECT_TRUE(outcome.proven) << outcome.reason.toStdString();
        EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
        EXPECT_TRUE(folder.read("copy.dat") == data);
        EXPECT_EQ(outcome.sha256.toHex(),
                  QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(outcome.size, data.size());
    }
}

// The closing text's detail: the check's ending, how the copy was taken, and
// a warning only when the copy may hold a write half done, naming who had the
// file open for writing, or other programs when none was seen.
TEST(AccessProofTest, DetailWarnsOnlyOfACopyTakenWhileTheFileWasWritten) {
    FileUsers writer;
    writer.seen << FileUser{1234, QStringLiteral("QV_Lodvik.exe"), true};
    FileUsers reader;
    reader.seen << FileUser{99, QStringLiteral("wine"), false};
    struct Case {
        const char* name;
        bool proven;
        bool cloned;
        bool changed;
        FileUsers users;
        QString detail;
    };
    const QString writtenBy =
        QStringLiteral("（备份时数据库文件正被 QV_Lodvik.exe（进程 1234）写入，备份可能不一致）");
    const QString writtenByOthers =
        QStringLiteral("（备份时数据库文件正被 其他程序写入，备份可能不一致）");
    const QString clone = QStringLiteral("（用文件系统的克隆在同一时刻复制）");
    const std::vector<Case> cases = {
        {"held still", true, false, false, writer, QStringLiteral("（已校验）")},
        {"written by a program seen", true, false, true, writer,
         QStringLiteral("（已校验）") + writtenBy},
        {"written, only a reader seen", true, false, true, reader,
         QStringLiteral("（已校验）") + writtenByOthers},
        {"written, nobody seen",
         true,
         false,
         true,
         {},
         QStringLiteral("（已校验）") + writtenByOthers},
        {"a clone", true, true, false, reader, QStringLiteral("（已校验）") + clone},
        {"a clone beside a writer", true, true, true, writer,
         QStringLiteral("（已校验）") + clone + writtenBy},
        {"failed while written", false, false, true, writer,
         QStringLiteral("磁盘已满") + writtenBy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessBackupOutcome outcome;
        outcome.proven = c.proven;
        outcome.reason = c.proven ? QString() : QStringLiteral("磁盘已满");
        outcome.cloned = c.cloned;
        outcome.changedWhileCopying = c.changed;
        outcome.users = c.users;
        EXPECT_EQ(AccessBackupDetail(outcome), c.detail);
    }
}

// The check reads both files back after the copy, before the copy has its
// name: a copy damaged on its way to the disk or a truncated one is caught,
// and it never carries the backup's name: nothing is left in the folder.
TEST(AccessProofTest, CopyDamagedBetweenCopyAndCheckFailsTheCheck) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
    };
    const std::vector<Case> cases = {
        {"one byte flipped", [](const QString& copy) { DamageInPlace(copy); }},
        {"cut short", [](const QString& copy) { QFile(copy).resize(4096); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("QV_Lodvik.dat", patternBytes(3 << 20, 22));
        const QString copy = folder.file("QV_Lodvik(261213021500).dat");
        bool copiedWhole = false;
        bool namedBeforeCheck = true;
        const AccessBackupOutcome outcome =
            BackupAccessFile(folder.file("QV_Lodvik.dat"), copy, {}, [&](const QString& pending) {
                copiedWhole = readFileBytes(pending) == folder.read("QV_Lodvik.dat");
                namedBeforeCheck = QFile::exists(copy);
                c.damage(pending);
            });
        EXPECT_TRUE(copiedWhole);
        EXPECT_FALSE(namedBeforeCheck);
        EXPECT_FALSE(outcome.proven);
        EXPECT_EQ(AccessBackupDetail(outcome), outcome.reason);
        EXPECT_TRUE(outcome.reason.startsWith(kVerifyFailed)) << outcome.reason.toStdString();
        EXPECT_TRUE(outcome.reason.contains(QStringLiteral("SHA-256")));
        EXPECT_TRUE(
            outcome.reason.endsWith(QStringLiteral("；未通过校验的副本已删除，没有留下备份文件")));
        EXPECT_EQ(FilesIn(folder.path()), QStringList{"QV_Lodvik.dat"});
    }
}

// Through the thread the window runs: its view hears of the written copy on
// the copying thread before the check, so the hook damages the copy exactly
// in between, and the closing report carries the verify failure.
TEST(AccessProofTest, ThreadReportsVerifyFailureOrProof) {
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "whole");
        TempFolder folder;
        folder.write("QV_Lodvik.dat", patternBytes(2 << 20, 23));
        auto view = std::make_shared<RecordingCopyView>();
        view->onCopyWritten = [damage](const QString& copy) {
            if (damage) DamageInPlace(copy);
        };
        auto* thread = new AccessCopyWorker(view, AccessCopyKind::Backup,
                                             folder.file("QV_Lodvik.dat"), folder.file("copy.dat"));
        thread->start();
        const std::optional<RecordingCopyView::Report> report = view->waitForReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->succeeded, !damage);
        const QString detail = report->detail;
        if (damage)
            EXPECT_TRUE(detail.startsWith(kVerifyFailed)) << detail.toStdString();
        else
            EXPECT_EQ(detail, QStringLiteral("（已校验）"));
        EXPECT_EQ(folder.exists("copy.dat"), !damage);
    }
}

// The old data file survives a restore under its safety name byte for byte,
// as the very same file (a second name, not a second copy).
TEST(AccessProofTest, RestoreKeepsTheOldDataFileUnderItsSafetyName) {
    TempFolder program;
    const QByteArray oldData = patternBytes(5 << 20, 24);
    const QByteArray backup = patternBytes(4 << 20, 25);
    program.write("database/QV_Lodvik.dat", oldData);
    program.write("saved.dat", backup);
    const QString dataFile = program.file("database/QV_Lodvik.dat");
    const ino_t oldInode = InodeOf(dataFile);
    const QString safety =
        AccessSafetyCopyName(dataFile, QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3)));
    EXPECT_EQ(safety, program.file("database/QV_Lodvik(还原前261213010203).dat"));

    auto view = std::make_shared<RecordingCopyView>();
    auto* thread = new AccessCopyWorker(view, AccessCopyKind::Restore, program.file("saved.dat"),
                                         dataFile, safety);
    thread->start();
    const std::optional<RecordingCopyView::Report> report = view->waitForReport();
    ASSERT_TRUE(report);

    EXPECT_TRUE(report->succeeded);
    EXPECT_EQ(report->detail, QStringLiteral("还原前的数据文件保存在：") + safety);
    EXPECT_TRUE(readFileBytes(dataFile) == backup);
    EXPECT_TRUE(readFileBytes(safety) == oldData);
    EXPECT_EQ(InodeOf(safety), oldInode);
    EXPECT_EQ(FilesIn(program.file("database")),
              (QStringList{"QV_Lodvik(还原前261213010203).dat", "QV_Lodvik.dat"}));
}

// A restore that fails leaves everything as it was: no safety name stays
// behind pointing at the unchanged data file, and nothing else is written.
TEST(AccessProofTest, FailedRestoreLeavesNoSafetyCopy) {
    struct Case {
        const char* name;
        bool sourceExists;
        bool dataFileReadOnly;
        bool safetyNameTaken;
    };
    const std::vector<Case> cases = {
        {"backup file missing", false, false, false},
        {"data file read-only", true, true, false},
        {"safety name already taken", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        const QByteArray oldData = patternBytes(1 << 20, 26);
        program.write("database/QV_Lodvik.dat", oldData);
        if (c.sourceExists) program.write("saved.dat", patternBytes(1 << 20, 27));
        const QString dataFile = program.file("database/QV_Lodvik.dat");
        const QString safety = program.file("database/QV_Lodvik(还原前261213010203).dat");
        if (c.safetyNameTaken) program.write("database/QV_Lodvik(还原前261213010203).dat", "other");
        if (c.dataFileReadOnly) ::chmod(QFile::encodeName(dataFile).constData(), 0444);
        const QStringList before = FilesIn(program.file("database"));

        EXPECT_ANY_THROW(RestoreAccessFile(program.file("saved.dat"), dataFile, safety, {}));
        EXPECT_TRUE(readFileBytes(dataFile) == oldData);
        EXPECT_EQ(FilesIn(program.file("database")), before);
        if (c.safetyNameTaken) {
            EXPECT_EQ(program.read("database/QV_Lodvik(还原前261213010203).dat"), "other");
        }
    }
}

TEST(AccessProofTest, RestoreWithoutADataFileKeepsNothing) {
    TempFolder program;
    QDir().mkpath(program.file("database"));
    program.write("saved.dat", patternBytes(1 << 20, 28));
    const QString dataFile = program.file("database/QV_Lodvik.dat");
    EXPECT_EQ(RestoreAccessFile(program.file("saved.dat"), dataFile,
                                program.file("database/QV_Lodvik(还原前261213010203).dat"), {}),
              QString());
    EXPECT_TRUE(readFileBytes(dataFile) == program.read("saved.dat"));
    EXPECT_EQ(FilesIn(program.file("database")), QStringList{"QV_Lodvik.dat"});
}
