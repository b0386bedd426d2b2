// What the second copy decides without a window: where this machine reads a
// backup, and what --keep deletes on the target.
#include <gtest/gtest.h>

#include <QDir>

#include "QtPrinters.h"
#include "SecondCopyRun.h"
#include "TempFolder.h"

// Each row sets the backup's mode and recorded path and the two mapping settings. An empty
// expected value means the lookup must be refused, and the reason must then name the backup's path
// and both setting keys. Traced on the second row: the server folder "d:\backup\" matches
// "D:\Backup\" whatever the case and the trailing separator, so the rest of the path, the file
// name, is appended to "/mnt/server-backup".
TEST(SecondCopyRunTest, ASqlServerBackupIsReadWhereTheServersFolderIsMounted) {
    TempFolder here;
    // Only the last row names this written file. With no mapping it is expected back unchanged,
    // while the unmapped row naming a path that was never written here is refused.
    here.write("QV_Lodvik(2601050200).bak", "on this machine");
    struct Case {
        const char* name;
        BackupMode mode;
        QString path;
        QString serverFolder;
        QString localFolder;
        QString expected;  // empty: refused
    };
    // The "BackupOld" row shows that the mapped folder must match up to a separator, not as a bare
    // text prefix. The "half a mapping" row shows that a server folder without a local folder maps
    // nothing.
    const std::vector<Case> cases = {
        {"an Access backup where it was written", BackupMode::Access, "/srv/bak/x.dat", "", "",
         "/srv/bak/x.dat"},
        {"mapped, the folder typed in another case and with a trailing separator",
         BackupMode::SqlServer, "D:\\Backup\\QV_Lodvik(2601050200).bak", "d:\\backup\\",
         "/mnt/server-backup", "/mnt/server-backup/QV_Lodvik(2601050200).bak"},
        {"mapped, in a folder below", BackupMode::SqlServer, "D:\\Backup\\night\\a.bak",
         "D:\\Backup", "/mnt/s/", "/mnt/s/night/a.bak"},
        {"a folder whose name only begins like the mapped one", BackupMode::SqlServer,
         "D:\\BackupOld\\a.bak", "D:\\Backup", "/mnt/s", ""},
        {"no mapping, on another machine", BackupMode::SqlServer, "D:\\Backup\\a.bak", "", "", ""},
        {"half a mapping", BackupMode::SqlServer, "D:\\Backup\\a.bak", "D:\\Backup", "", ""},
        {"a server on this machine", BackupMode::SqlServer, here.file("QV_Lodvik(2601050200).bak"),
         "", "", here.file("QV_Lodvik(2601050200).bak")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogueEntry backup;
        backup.mode = c.mode;
        backup.path = c.path;
        SecondCopySettings settings;
        settings.sqlServerFolder = c.serverFolder;
        settings.sqlLocalFolder = c.localFolder;
        const Result<QString> file = BackupFileOnThisMachine(backup, settings);
        if (c.expected.isEmpty()) {
            ASSERT_FALSE(file.ok()) << file.value().toStdString();
            EXPECT_TRUE(file.reason().contains(c.path)) << file.reason().toStdString();
            EXPECT_TRUE(file.reason().contains(QStringLiteral("SQLBakServerFolder")) &&
                        file.reason().contains(QStringLiteral("SQLBakLocalFolder")));
        } else {
            ASSERT_TRUE(file.ok()) << file.reason().toStdString();
            EXPECT_EQ(file.value(), c.expected);
        }
    }
}

namespace {

// A catalogue with a proven backup and its second copy on target per name,
// oldest first; the copy's file written on the target too.
struct CopiesOnATarget {
    TempFolder program;
    TempFolder target;
    SecondCopyPlan plan;
    // Declared after program, and members are built in declaration order, so the catalogue opens
    // on a folder that already exists.
    BackupCatalogue catalogue{program.folder()};

    // Whatever text says is what add() records as each copy's target when no targetText is given,
    // so by default every copy belongs to this plan's target.
    CopiesOnATarget() {
        plan.target.kind = SecondCopyTarget::Kind::Folder;
        plan.target.path = target.path();
        plan.target.text = target.path();
    }

    // targetText: the target the settings named when the copy was made.
    SecondCopyEntry add(const QString& name, BackupProof proof = BackupProof::Proven,
                        const QString& targetText = {}) {
        CatalogueEntry backup;
        backup.path = "/srv/bak/" + name;
        // The backup itself is always recorded as proven; only the copy's proof varies between
        // calls.
        backup.proof = BackupProof::Proven;
        SecondCopyEntry copy;
        copy.backupId = catalogue.record(backup).value();
        copy.target = targetText.isEmpty() ? plan.target.text : targetText;
        copy.name = name;
        copy.location = target.file(name);
        copy.proof = proof;
        // Only proven copies get a file on the target, so a failed copy exists in the catalogue
        // alone.
        if (proof == BackupProof::Proven) target.write(name, name.toUtf8());
        // The returned copy carries its catalogue id, so the keep test can pass the newest copy
        // straight to KeepNewestSecondCopies.
        copy.id = catalogue.recordSecondCopy(copy).value();
        return copy;
    }
};

}  // namespace

// Only catalogued, proven copies on this target are deleted, the newest kept;
// a copy gone by hand frees its place; a file the catalogue does not know,
// and a copy on another target, stay.
TEST(SecondCopyRunTest, KeepDeletesOnlyOlderProvenCopiesOnItsTarget) {
    CopiesOnATarget copies;
    const QDateTime now(QDate(2026, 1, 9), QTime(2, 0));
    copies.add("QV_Lodvik(260101020000).dat");
    copies.add("QV_Lodvik(260102020000).dat");
    // A failed copy is never a deletion candidate and has no file to delete.
    copies.add("QV_Lodvik(260103020000).dat", BackupProof::Failed);
    copies.add("QV_Lodvik(260104020000).dat");
    // Made when the settings named this folder otherwise: not this target's.
    copies.add("QV_Lodvik(260105020000).dat", BackupProof::Proven, copies.target.path() + "/");
    // Written directly and never recorded, so the catalogue does not know it, although its name
    // sorts first in the folder.
    copies.target.write("QV_Lodvik(250101010101).dat", "not catalogued");
    const SecondCopyEntry byHand = copies.add("QV_Lodvik(260106020000).dat");
    // Removing the file after the copy is recorded makes this copy gone by hand.
    QFile::remove(copies.target.file(byHand.name));
    const SecondCopyEntry newest = copies.add("QV_Lodvik(260107020000).dat");

    // Traced with keep 2: the proven copies on this target are the first, second, fourth, sixth
    // and seventh added. The sixth's file is gone, so it is reported and takes no place. The
    // newest and the fourth fill the two places, and the first two are deleted.
    const SecondCopyRetention report =
        KeepNewestSecondCopies(copies.catalogue, copies.plan, 2, newest, now);
    ASSERT_TRUE(report.outcome.ok()) << report.outcome.reason().toStdString();
    EXPECT_EQ(report.foundGone, QStringList{copies.target.file(byHand.name)});
    EXPECT_EQ(report.deleted, (QStringList{copies.target.file("QV_Lodvik(260101020000).dat"),
                                           copies.target.file("QV_Lodvik(260102020000).dat")}));
    // The name-sorted listing shows that only the two catalogued files went; the uncatalogued
    // file, the kept copy, the other target's copy and the newest remain.
    EXPECT_EQ(QDir(copies.target.path()).entryList(QDir::Files, QDir::Name),
              (QStringList{"QV_Lodvik(250101010101).dat", "QV_Lodvik(260104020000).dat",
                           "QV_Lodvik(260105020000).dat", "QV_Lodvik(260107020000).dat"}));
    // Each deletion must also be marked in the catalogue with the keep reason, and the count of
    // exactly two shows the gone-by-hand row carries another reason.
    int goneByKeep = 0;
    const Result<QList<SecondCopyEntry>> rows = copies.catalogue.secondCopies();
    ASSERT_TRUE(rows.ok()) << rows.reason().toStdString();
    for (const SecondCopyEntry& row : rows.value())
        if (row.goneReason == QStringLiteral("--keep 2 删除")) ++goneByKeep;
    EXPECT_EQ(goneByKeep, 2);
}

// A target that cannot be listed deletes nothing and says why.
TEST(SecondCopyRunTest, KeepOnATargetThatCannotBeListedDeletesNothing) {
    // The plan points at a path that does not exist, so listing the target fails before any
    // deletion, even with keep 1.
    CopiesOnATarget copies;
    copies.add("QV_Lodvik(260101020000).dat");
    const SecondCopyEntry newest = copies.add("QV_Lodvik(260102020000).dat");
    SecondCopyPlan unreachable = copies.plan;
    unreachable.target.path = copies.target.file("missing");
    const SecondCopyRetention report = KeepNewestSecondCopies(
        copies.catalogue, unreachable, 1, newest, QDateTime::currentDateTime());
    EXPECT_FALSE(report.outcome.ok());
    EXPECT_TRUE(report.deleted.isEmpty());
    // The copies' recorded locations lie in the real folder, so two files left there show no
    // deletion went by recorded location either.
    EXPECT_EQ(QDir(copies.target.path()).entryList(QDir::Files).size(), 2);
}
