/*
 * Tests backup and restore of a data file through BackupAccessFile, RestoreAccessFile and
 * TAccessCopyThread, each case in its own TempFolder. A backup must read its copy back and compare
 * it with the source after writing. A hook (the fourth argument, or the thread's copyWritten
 * signal) lets a case damage the copy between the write and that check. A restore must keep the
 * old data file under a safety name as the same inode. When it fails, the restore must leave the
 * folder as it found it. Results come back three ways: a returned mismatch text, a thrown
 * exception, or the thread's copyFinished signal carrying a flag and a detail text.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "AccessBackupName.h"
#include "AccessCopy.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "TempFolder.h"

namespace {

// Lists plain files, hidden ones included, so any temporary or safety file left behind shows up in
// the comparisons; directories are left out.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Returns 0 when stat fails, so a missing file gives a value instead of an error.
ino_t InodeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// Flips one byte in the middle of the file, in place.
void DamageInPlace(const QString& path) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // For a 3 MiB copy, middle is 1572864. Reading that byte moves the position past it, so the
    // second seek is needed before writing. XOR with a nonzero mask always changes the byte, so
    // the size stays the same and exactly one byte differs.
    const qint64 middle = file.size() / 2;
    file.seek(middle);
    char byte = 0;
    file.getChar(&byte);
    file.seek(middle);
    file.putChar(char(byte ^ 0x5A));
}

// Prefix that the thread's detail text starts with when verification rejects the copy; the damaged
// case matches on it.
const QString kVerifyFailed = QStringLiteral("备份文件校验失败：");

}  // namespace

TEST(AccessProofTest, BackupReadBackEqualToItsSourceIsProven) {
    TempFolder folder;
    // For a 9 MiB source the progress callback must receive each multiple of ten exactly once, in
    // order, ending at 100.
    const QByteArray data = patternBytes(9 << 20, 21);
    folder.write("QV_Lodvik.dat", data);
    std::vector<int> steps;
    const QString mismatch = BackupAccessFile(folder.file("QV_Lodvik.dat"), folder.file("copy.dat"),
                                              [&](int percent) { steps.push_back(percent); });
    // An empty string means the copy was proven equal; otherwise it holds the reason, which is
    // printed when the check fails.
    EXPECT_TRUE(mismatch.isEmpty()) << mismatch.toStdString();
    EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_TRUE(folder.read("copy.dat") == data);
}

// The check reads both files back after the copy: a copy damaged on its way
// to the disk, a truncated one or one that vanished are each caught.
TEST(AccessProofTest, CopyDamagedBetweenCopyAndCheckFailsTheCheck) {
    // reasonHolds is text the mismatch must contain: the hash name when the contents differ, or
    // the copy's file name when the copy is gone.
    struct Case {
        const char* name;
        std::function<void(const QString&)> damage;
        const char* reasonHolds;
    };
    const std::vector<Case> cases = {
        {"one byte flipped", [](const QString& copy) { DamageInPlace(copy); }, "SHA-256"},
        {"cut short", [](const QString& copy) { QFile(copy).resize(4096); }, "SHA-256"},
        {"removed", [](const QString& copy) { QFile::remove(copy); }, "copy.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("QV_Lodvik.dat", patternBytes(3 << 20, 22));
        const QString copy = folder.file("copy.dat");
        bool copiedWhole = false;
        // The empty third argument means no progress callback. The hook runs after the copy is
        // written and before the check, so copiedWhole shows the damage hit a complete copy, not
        // one that never matched.
        const QString mismatch = BackupAccessFile(folder.file("QV_Lodvik.dat"), copy, {}, [&] {
            copiedWhole = readFileBytes(copy) == folder.read("QV_Lodvik.dat");
            c.damage(copy);
        });
        EXPECT_TRUE(copiedWhole);
        EXPECT_FALSE(mismatch.isEmpty());
        EXPECT_TRUE(mismatch.contains(QString::fromLatin1(c.reasonHolds)))
            << mismatch.toStdString();
    }
}

// Through the thread the window runs: its copyWritten signal comes from the
// copying thread before the check, so a direct connection damages the copy
// exactly in between, and the closing report carries the verify failure.
TEST(AccessProofTest, ThreadReportsVerifyFailureOrProof) {
    for (const bool damage : {false, true}) {
        SCOPED_TRACE(damage ? "damaged" : "whole");
        TempFolder folder;
        folder.write("QV_Lodvik.dat", patternBytes(2 << 20, 23));
        auto* thread = new TAccessCopyThread(AccessCopyKind::Backup, folder.file("QV_Lodvik.dat"),
                                             folder.file("copy.dat"));
        // DirectConnection runs the lambda in the copying thread at the moment of emission, so the
        // damage lands before the check goes on. A queued connection would run it later in the
        // test thread.
        QObject::connect(
            thread, &TAccessCopyThread::copyWritten, thread,
            [damage](const QString& copy) {
                if (damage) DamageInPlace(copy);
            },
            Qt::DirectConnection);
        // Argument 0 of copyFinished is whether the copy was proven; argument 1 is the detail text
        // for the user.
        QSignalSpy finished(thread, &TAccessCopyThread::copyFinished);
        thread->start();
        // wait spins the event loop for up to 30 seconds, so the signal queued from the worker
        // thread can reach the spy.
        ASSERT_TRUE(finished.wait(30000));
        EXPECT_EQ(finished.at(0).at(0).toBool(), !damage);
        const QString detail = finished.at(0).at(1).toString();
        if (damage)
            EXPECT_TRUE(detail.startsWith(kVerifyFailed)) << detail.toStdString();
        else
            EXPECT_EQ(detail, QStringLiteral("（已校验）"));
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
    // Taken before the restore. Afterwards the safety name must carry this same inode, which shows
    // the old file was kept by name, not copied.
    const ino_t oldInode = InodeOf(dataFile);
    // The safety name stays in the data file's folder: the base name, then a fixed marker and a
    // twelve-digit stamp of the given time, then the original extension.
    const QString safety =
        AccessSafetyCopyName(dataFile, QDateTime(QDate(2026, 12, 13), QTime(1, 2, 3)));
    EXPECT_EQ(safety, program.file("database/QV_Lodvik(还原前261213010203).dat"));

    auto* thread =
        new TAccessCopyThread(AccessCopyKind::Restore, program.file("saved.dat"), dataFile, safety);
    QSignalSpy finished(thread, &TAccessCopyThread::copyFinished);
    thread->start();
    ASSERT_TRUE(finished.wait(30000));

    EXPECT_TRUE(finished.at(0).at(0).toBool());
    EXPECT_EQ(finished.at(0).at(1).toString(), QStringLiteral("还原前的数据文件保存在：") + safety);
    EXPECT_TRUE(readFileBytes(dataFile) == backup);
    EXPECT_TRUE(readFileBytes(safety) == oldData);
    EXPECT_EQ(InodeOf(safety), oldInode);
    // Exactly these two names remain, so no temporary file from the restore lingers.
    EXPECT_EQ(FilesIn(program.file("database")),
              (QStringList{"QV_Lodvik(还原前261213010203).dat", "QV_Lodvik.dat"}));
}

// A restore that fails leaves everything as it was: no safety name stays
// behind pointing at the unchanged data file, and nothing else is written.
TEST(AccessProofTest, FailedRestoreLeavesNoSafetyCopy) {
    // Each case sets up one way for the restore to fail. All of them must throw, leave the data
    // bytes unchanged and leave the folder listing as before.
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
        // An existing file at the safety name must not be overwritten; its "other" content is
        // checked afterwards.
        if (c.safetyNameTaken) program.write("database/QV_Lodvik(还原前261213010203).dat", "other");
        // 0444 makes the data file read-only for everyone, the owner included.
        if (c.dataFileReadOnly) ::chmod(QFile::encodeName(dataFile).constData(), 0444);
        // The snapshot is taken after setup, so the comparison covers only what the restore itself
        // adds or removes.
        const QStringList before = FilesIn(program.file("database"));

        // Failure is reported by throwing, while success returns a string.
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
    // With no data file there is nothing to keep. The restore returns an empty string and creates
    // no safety file, which the folder listing confirms.
    EXPECT_EQ(RestoreAccessFile(program.file("saved.dat"), dataFile,
                                program.file("database/QV_Lodvik(还原前261213010203).dat"), {}),
              QString());
    EXPECT_TRUE(readFileBytes(dataFile) == program.read("saved.dat"));
    EXPECT_EQ(FilesIn(program.file("database")), QStringList{"QV_Lodvik.dat"});
}
