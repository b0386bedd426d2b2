#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <ctime>
#include <optional>
#include <vector>

#include "AccessCopy.h"
#include "AccessFileHolder.h"
#include "AccessFileWriter.h"
#include "FolderLook.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "TempFolder.h"

namespace {

const QString kProven = QStringLiteral("数据库备份成功！（已校验）");
const std::vector<int> kEveryStepOnce{10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

// What a backup told its view, in the order it told it.
class BackupRecord : public AccessCopyView {
  public:
    std::vector<int> steps;
    std::vector<AccessBackupOutcome> checked;
    QString closingText;
    // How many outcomes the view had been given when the closing text came.
    size_t checkedBeforeClosing = 0;

    void stepReached(int percent) override { steps.push_back(percent); }
    void copyWritten(const QString&) override {}
    void backupChecked(const AccessBackupOutcome& outcome) override { checked.push_back(outcome); }
    void copyFinished(bool succeeded, const QString& detail) override {
        checkedBeforeClosing = checked.size();
        closingText = AccessCopyClosingText(AccessCopyKind::Backup, succeeded, detail);
    }
};

// The SHA-256 of a file's bytes in hex, by Qt's own digest.
QByteArray Sha256Of(const QString& path) {
    return QCryptographicHash::hash(readFileBytes(path), QCryptographicHash::Sha256).toHex();
}

// The SHA-256 sha256sum prints for a file, in hex.
QByteArray Sha256sumOf(const QString& path) {
    QProcess sha256sum;
    sha256sum.start(QStringLiteral("sha256sum"), {path});
    sha256sum.waitForFinished(60000);
    return sha256sum.readAllStandardOutput().left(64);
}

// A data file nobody has written since an hour ago, as one is at night.
void LastWrittenAnHourAgo(const QString& path) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

}  // namespace

// Night after night while the desk program writes: each backup is proven
// against the bytes it read and named, holds the digest its outcome gives, and
// says the file was written as it was copied exactly when that was so. A
// writer that never pauses is caught on every attempt; the last copy is kept.
TEST(AccessWriterTest, BackupsWhileAProgramWritesAreProvenAsRead) {
    struct Case {
        const char* name;
        int intervalMs;
        bool neverStill;
    };
    const std::vector<Case> cases = {
        {"a record every half second, as the desk program writes", 500, false},
        {"a record every millisecond, never holding still", 1, true},
        // Measured on a kernel where the file's times did not move while the
        // writer kept it open: only the kernel's report of the writes shows them.
        {"a record every 20 ms, never still for a whole copy", 20, true},
    };
    constexpr qint64 kDataFileBytes = qint64(64) << 20;
    // A mebibyte of pattern over and over: quick to make, and a shifted
    // or missing mebibyte still shows.
    const QByteArray data = patternBytes(1 << 20, 71).repeated(int(kDataFileBytes >> 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("database/QV_Lodvik.dat", data);
        QDir().mkpath(folder.file("backups"));
        const QString dataFile = folder.file("database/QV_Lodvik.dat");
        const FileWriter writer(dataFile, c.intervalMs);
        ASSERT_TRUE(writer.writing());
        QStringList made;
        for (int night = 1; night <= 3; ++night) {
            SCOPED_TRACE(night);
            const QString name = QStringLiteral("QV_Lodvik(26121%1021500).dat").arg(night);
            const QString backup = folder.file("backups/" + name);
            BackupRecord view;
            RunAccessCopy(AccessCopyKind::Backup, dataFile, backup, {}, view);
            ASSERT_EQ(view.checked.size(), 1u);
            EXPECT_EQ(view.checkedBeforeClosing, 1u);
            const AccessBackupOutcome& outcome = view.checked[0];
            EXPECT_TRUE(outcome.proven) << outcome.reason.toStdString();
            EXPECT_EQ(view.closingText,
                      kProven + (outcome.changedWhileCopying ? writer.note() : QString()));
            EXPECT_EQ(view.steps, kEveryStepOnce);
            EXPECT_EQ(outcome.sha256.toHex(), Sha256Of(backup));
            EXPECT_EQ(outcome.size, kDataFileBytes);
            EXPECT_EQ(QFileInfo(backup).size(), kDataFileBytes);
            EXPECT_GE(outcome.attempts, 1);
            EXPECT_LE(outcome.attempts, kAccessBackupAttempts);
            // Copied again only because the file was written.
            if (outcome.attempts < kAccessBackupAttempts) {
                EXPECT_FALSE(outcome.changedWhileCopying);
            }
            if (c.neverStill) {
                EXPECT_TRUE(outcome.changedWhileCopying);
                EXPECT_EQ(outcome.attempts, kAccessBackupAttempts);
            }
            // The copies given up on are gone: one file for each night.
            made << name;
            EXPECT_EQ(FilesIn(folder.file("backups")), made);
        }
        EXPECT_TRUE(writer.writing());
    }
}

// A data file that holds still is copied once and carries no note, even with
// the desk program holding it open for writing; its digest is the one
// sha256sum gives for the data file and for the backup.
TEST(AccessWriterTest, QuietFileIsCopiedOnceWithTheDigestSha256sumGives) {
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held open for writing, not written" : "not open anywhere");
        TempFolder folder;
        folder.write("QV_Lodvik.dat", patternBytes(9 << 20, 72));
        const QString dataFile = folder.file("QV_Lodvik.dat");
        LastWrittenAnHourAgo(dataFile);
        std::optional<FileHolder> program;
        if (held) program.emplace(dataFile, FileHolder::ReadWrite);
        const QString backup = folder.file("QV_Lodvik(261213021500).dat");

        const AccessBackupOutcome outcome = BackupAccessFile(dataFile, backup, {});
        EXPECT_TRUE(outcome.proven) << outcome.reason.toStdString();
        EXPECT_EQ(outcome.attempts, 1);
        EXPECT_FALSE(outcome.changedWhileCopying);
        EXPECT_EQ(AccessBackupDetail(outcome), QStringLiteral("（已校验）"));
        EXPECT_EQ(outcome.sha256.toHex(), Sha256sumOf(dataFile));
        EXPECT_EQ(outcome.sha256.toHex(), Sha256sumOf(backup));
        EXPECT_EQ(outcome.size, 9 << 20);
    }
}

// Every attempt copies the file from its start, but the bar only moves on:
// each step is shown once, however often the copy is taken again.
TEST(AccessWriterTest, BarNeverGoesBackAcrossAttempts) {
    TempFolder folder;
    folder.write("QV_Lodvik.dat", patternBytes(8 << 20, 73));
    const QString dataFile = folder.file("QV_Lodvik.dat");
    const FileWriter writer(dataFile, 1);
    ASSERT_TRUE(writer.writing());
    std::vector<int> steps;
    const AccessBackupOutcome outcome = BackupAccessFile(
        dataFile, folder.file("QV_Lodvik(261213021500).dat"),
        [&](int percent) { steps.push_back(percent); }, {}, 4, std::chrono::milliseconds(1));
    EXPECT_TRUE(outcome.proven) << outcome.reason.toStdString();
    EXPECT_EQ(outcome.attempts, 4);
    EXPECT_TRUE(outcome.changedWhileCopying);
    EXPECT_EQ(steps, kEveryStepOnce);
    EXPECT_EQ(AccessBackupDetail(outcome), QStringLiteral("（已校验）") + writer.note());
}
