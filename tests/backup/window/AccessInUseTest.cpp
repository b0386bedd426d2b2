#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <optional>

#include "AccessCopyInUse.h"
#include "AccessFileHolder.h"
#include "AccessFileWriter.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "TempFolder.h"

namespace {

struct InUsePage {
    TempFolder program;
    ScriptedSafrendoDialogs* dialogs = nullptr;
    std::unique_ptr<SafrendoWindow> frm;

    InUsePage() {
        program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 41));
        program.write("saved.dat", patternBytes(1 << 20, 42));
        auto owned = std::make_unique<ScriptedSafrendoDialogs>();
        dialogs = owned.get();
        frm = std::make_unique<SafrendoWindow>(program.folder(), std::move(owned));
    }
    QString dataFile() const { return program.file("database/QV_Lodvik.dat"); }
    // Clicks and waits for the copy it starts, if any, to report.
    void run(QPushButton* button) {
        QSignalSpy ended(frm.get(), &SafrendoWindow::accessCopyEnded);
        button->click();
        if (frm->accessCopyRunning()) {
            ASSERT_TRUE(ended.wait(60000));
        }
    }
    QString status() const { return frm->statusPane->text(); }
    QStringList databaseFolder() const {
        return QDir(program.file("database")).entryList(QDir::Files | QDir::Hidden);
    }
};

}  // namespace

TEST(AccessInUseTest, FindsTheProcessHoldingTheFileAndHowItHoldsIt) {
    TempFolder folder;
    folder.write("QV_Lodvik.dat", "data");
    const QString path = folder.file("QV_Lodvik.dat");
    EXPECT_TRUE(FindFileUsers(path).seen.isEmpty());
    const struct {
        const char* name;
        FileHolder::Access access;
        const char* program;
        bool writes;
    } cases[] = {
        {"read-write", FileHolder::ReadWrite, "bash", true},
        {"read-only", FileHolder::ReadOnly, "bash", false},
        // A shared mapping that may be written writes the file.
        {"mapped only", FileHolder::MappedOnly, "python3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileHolder holder(path, c.access);
        ASSERT_TRUE(holder.holding());
        // Found by device and inode, whatever name it was opened by.
        const FileUsers users = FindFileUsers(QDir(folder.path()).filePath("./QV_Lodvik.dat"));
        ASSERT_EQ(users.seen.size(), 1);
        EXPECT_EQ(users.seen[0].pid, holder.pid());
        EXPECT_EQ(users.seen[0].program, QString::fromUtf8(c.program));
        EXPECT_EQ(users.seen[0].writes, c.writes);
        EXPECT_EQ(users.anyWriter(), c.writes);
        EXPECT_EQ(BackupInUseNote(users),
                  c.writes ? QStringLiteral("（备份时数据库文件正被 %1（进程 %2）写入，备份可能不一致）")
                                 .arg(QString::fromUtf8(c.program))
                                 .arg(holder.pid())
                           : QStringLiteral("（备份时数据库文件正被 其他程序写入，备份可能不一致）"));
    }
    EXPECT_TRUE(FindFileUsers(path).seen.isEmpty());
}

namespace {
// What the look finds when nobody, who cannot see into other users'
// processes, runs it: "seen <pids...> unseen <count>".
QString LookAsNobody(const QString& path) {
    QProcess process;
    process.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                              QStringLiteral(ACCESS_IN_USE_LOOK), path});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
}  // namespace

// Run as another user, the look cannot see into root's processes: a holder
// of root's is counted as unseen when the file is root's, one of its own
// user's is seen.
TEST(AccessInUseTest, OtherUsersProcessesAreCountedAsUnseen) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the look and a holder as nobody";
    TempFolder folder;
    ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
    folder.write("QV_Lodvik.dat", "data");
    const QString path = folder.file("QV_Lodvik.dat");
    ::chmod(QFile::encodeName(path).constData(), 0666);
    const auto look = [&] { return LookAsNobody(path); };
    const QString nobodyAlone = look();
    EXPECT_TRUE(nobodyAlone.startsWith(QStringLiteral("seen unseen ")))
        << nobodyAlone.toStdString();
    // root's own processes (this test among them) are never visible to nobody.
    EXPECT_NE(nobodyAlone, QStringLiteral("seen unseen 0"));

    FileHolder nobodys(path, FileHolder::ReadWrite, FileHolder::kNobody);
    ASSERT_TRUE(nobodys.holding());
    const QString withHolder = look();
    // setpriv replaced itself with the shell, so the pid is the holder's.
    EXPECT_TRUE(withHolder.startsWith(QStringLiteral("seen %1 unseen ").arg(nobodys.pid())))
        << withHolder.toStdString();

    FileUsers unseen;
    unseen.unseen = 3;
    EXPECT_EQ(
        RestoreUncheckedQuestion(unseen),
        QStringLiteral("无法查看其他用户的 3 个进程是否正在使用数据库文件，没能确认它未被占用。\n"
                       "请确认使用数据库的程序都已关闭。仍要还原吗？"));
}

// An ordinary user's restore asks about hidden processes only where they
// could hold the file: root's daemons and the system's own accounts never
// open a user's data file, and a person's account counts only when the
// file's bits let it open the file. Asking every time would teach the user
// to answer yes.
TEST(AccessInUseTest, OnlyProcessesThatCouldHoldTheFileAreAskedAbout) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the look and holders as other users";
    // A person's account other than nobody's, with no processes of its own.
    constexpr int kAnotherPerson = 4321;
    const struct {
        const char* name;
        unsigned mode;
        bool holderOfAnotherPerson;
        const char* found;
    } cases[] = {
        {"nobody's own private file, root's daemons about", 0600, false, "seen unseen 0"},
        {"open to all, nobody else's process about", 0666, false, "seen unseen 0"},
        {"open to all, another person holds it", 0666, true, "seen unseen 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        ::chmod(QFile::encodeName(folder.path()).constData(), 0755);
        folder.write("QV_Lodvik.dat", "data");
        const QByteArray path = QFile::encodeName(folder.file("QV_Lodvik.dat"));
        ASSERT_EQ(::chown(path.constData(), FileHolder::kNobody, FileHolder::kNobody), 0);
        ASSERT_EQ(::chmod(path.constData(), c.mode), 0);
        std::optional<FileHolder> holder;
        if (c.holderOfAnotherPerson) {
            holder.emplace(folder.file("QV_Lodvik.dat"), FileHolder::ReadWrite, kAnotherPerson);
            ASSERT_TRUE(holder->holding());
        }
        EXPECT_EQ(LookAsNobody(folder.file("QV_Lodvik.dat")), QString::fromUtf8(c.found));
    }
}

// A restore while another program holds the data file (for writing or only
// reading) is refused with the program named, and nothing changes; once the
// program has closed it, the restore runs as before.
// A program that mapped the file and closed its descriptor still writes it
// through the mapping: a restore under it would leave its writes in the
// safety copy.
TEST(AccessInUseTest, RestoreIsRefusedWhileAProgramHoldsTheDataFile) {
    const struct {
        const char* name;
        FileHolder::Access access;
        const char* program;
    } cases[] = {
        {"read-write", FileHolder::ReadWrite, "bash"},
        {"read-only", FileHolder::ReadOnly, "bash"},
        {"mapped only", FileHolder::MappedOnly, "python3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InUsePage page;
        const QByteArray before = page.program.read("database/QV_Lodvik.dat");
        page.frm->accessRestoreFileEdit->setText(page.program.file("saved.dat"));
        FileHolder holder(page.dataFile(), c.access);
        ASSERT_TRUE(holder.holding());

        page.run(page.frm->accessRestoreButton);
        EXPECT_EQ(page.status(),
                  QStringLiteral("数据库正在被 %1（进程 %2）使用，请先关闭该程序再还原。")
                      .arg(QString::fromUtf8(c.program))
                      .arg(holder.pid()));
        EXPECT_TRUE(page.program.read("database/QV_Lodvik.dat") == before);
        EXPECT_EQ(page.databaseFolder(), QStringList{"QV_Lodvik.dat"});

        holder.close();
        page.run(page.frm->accessRestoreButton);
        EXPECT_TRUE(page.status().startsWith(QStringLiteral("数据库还原成功。")))
            << page.status().toStdString();
        EXPECT_TRUE(page.program.read("database/QV_Lodvik.dat") == page.program.read("saved.dat"));
        EXPECT_TRUE(page.dialogs->questions.empty());
    }
}

// A backup while a program writes the data file still runs, and says that the
// file was written as it was copied; one that only holds it open, even for
// writing, changes nothing.
TEST(AccessInUseTest, BackupRunsAndSaysTheFileWasWritten) {
    for (const FileHolder::Access access : {FileHolder::ReadWrite, FileHolder::ReadOnly}) {
        SCOPED_TRACE(access == FileHolder::ReadWrite ? "read-write" : "read-only");
        InUsePage page;
        TempFolder backups;
        page.frm->accessBackupFolderEdit->setText(backups.path());
        FileHolder holder(page.dataFile(), access);
        ASSERT_TRUE(holder.holding());

        page.run(page.frm->accessBackupButton);
        EXPECT_EQ(page.status(), QStringLiteral("数据库备份成功！（已校验）"));
        EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    SCOPED_TRACE("writing");
    InUsePage page;
    TempFolder backups;
    page.frm->accessBackupFolderEdit->setText(backups.path());
    const FileWriter writer(page.dataFile(), 1);
    ASSERT_TRUE(writer.writing());
    page.run(page.frm->accessBackupButton);
    EXPECT_EQ(page.status(), QStringLiteral("数据库备份成功！（已校验）") + writer.note());
    EXPECT_EQ(QDir(backups.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}
