/*
 * Checks the rules an update run decides by, each apart from any server: when a server's datetime
 * beats a local file's modification time, which datetime texts a manifest may carry, how the
 * program folder, DIR and a name join into the installed path, the temporary copy and the address,
 * and which of those joins are refused. It also covers the mode and size terms, the date stamp's
 * one line and the SHA-256 check of a copy. wall builds the expected readings. setModificationTime
 * gives a real file the local time a case needs, so GetLocalFileTime reads it back as the run
 * would.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include "TempFolder.h"
#include "UpdateRules.h"

namespace {

// Builds a year-to-second reading tagged UTC, the form the expected values take for both parsed
// manifest datetimes and local file times below.
QDateTime wall(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The ASSERTs here return only from this helper, so a failed open or time change does not stop the
// caller's loop; the caller's own comparison then fails instead.
void setModificationTime(const QString& path, const QDateTime& localTime) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(localTime, QFileDevice::FileModificationTime));
}

}  // namespace

// The decision for a file that exists locally: strictly later on the server,
// compared at the two-second resolution of the local time.
TEST(UpdateDecisionTest, DownloadsOnlyWhenTheServerIsStrictlyLater) {
    // Only the local side is cut to even seconds: local 10:30:01 becomes 10:30:00, so a server's
    // 10:30:00 is not later, but a server's 10:30:01 against local 10:30:00 is. A date alone means
    // midnight, so 06-20 beats 06-19 23:59:58. Empty or unreadable server text never downloads.
    struct Case {
        const char* server;
        QTime localClock;
        bool newer;
    } cases[] = {
        {"2024-06-19 10:30:00", QTime(10, 30, 0), false},  // equal
        {"2024-06-19 10:30:00", QTime(10, 30, 1), false},  // 10:30:01 counts as 10:30:00
        {"2024-06-19 10:30:02", QTime(10, 30, 1), true},
        {"2024-06-19 10:30:01", QTime(10, 30, 0), true},  // the server's seconds are not cut
        {"2024-06-19 10:31:00", QTime(10, 30, 59), true},
        {"2024-06-19 10:29:59", QTime(10, 30, 0), false},  // earlier
        {"2024-06-20", QTime(23, 59, 58), true},
        {"", QTime(10, 30, 0), false},  // no datetime: keep the working file
        {"soon", QTime(10, 30, 0), false},
        {"2024-13-01 10:00:00", QTime(10, 30, 0), false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server);
        // The file is rewritten and given the case's time on each pass, so no case depends on the
        // one before it.
        folder.write("file.dll", "x");
        setModificationTime(folder.file("file.dll"),
                            QDateTime(QDate(2024, 6, 19), c.localClock, Qt::LocalTime));
        QDateTime local;
        // The local side goes through GetLocalFileTime, so each comparison includes the cut to
        // even seconds.
        ASSERT_TRUE(GetLocalFileTime(folder.file("file.dll"), &local));
        EXPECT_EQ(ServerCopyIsNewer(QString::fromUtf8(c.server), local), c.newer);
    }
}

TEST(UpdateDecisionTest, LocalFileTimeIsCutToEvenSecondsAndMissingForFolders) {
    TempFolder folder;
    folder.write("a.dll", "x");
    setModificationTime(folder.file("a.dll"),
                        QDateTime(QDate(2023, 1, 2), QTime(3, 4, 5, 900), Qt::LocalTime));
    QDateTime local;
    ASSERT_TRUE(GetLocalFileTime(folder.file("a.dll"), &local));
    // 05.900 becomes 04: the fraction is dropped and an odd second is taken down to the even one
    // below it.
    EXPECT_EQ(local, wall(2023, 1, 2, 3, 4, 4));

    // A missing path and a folder both give no time, so neither can count as an existing local
    // file.
    EXPECT_FALSE(GetLocalFileTime(folder.file("missing.dll"), &local));
    folder.write("sub/inner", "x");
    EXPECT_FALSE(GetLocalFileTime(folder.file("sub"), &local));
}

// Year, month and day are joined by "-" or "/" used the same way throughout. Fields may have one
// or two digits, seconds are optional, a date alone reads as midnight and surrounding whitespace,
// "\r" included, is trimmed. Impossible dates and times, a time alone or trailing words give
// nothing.
TEST(ManifestDateTimeTest, ReadsTheServersFormsAndRefusesTheRest) {
    struct Case {
        const char* text;
        std::optional<QDateTime> expected;
    } cases[] = {
        {"2024-06-19 15:30:00", wall(2024, 6, 19, 15, 30, 0)},
        {"2024/6/19 15:30:00", wall(2024, 6, 19, 15, 30, 0)},
        {"2024-6-9 5:07:09", wall(2024, 6, 9, 5, 7, 9)},
        {"2024-06-19 15:30", wall(2024, 6, 19, 15, 30, 0)},
        {"2024/06/19 9:05", wall(2024, 6, 19, 9, 5, 0)},
        {"  2024-06-19 15:30:00\r", wall(2024, 6, 19, 15, 30, 0)},
        {"2024-06-19", wall(2024, 6, 19, 0, 0, 0)},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
        {"2024-02-30 10:00:00", std::nullopt},
        {"2024-06-19 24:00:00", std::nullopt},
        {"2024-06-19 15:60:00", std::nullopt},
        {"2024-06/19 15:30:00", std::nullopt},  // mixed separators
        {"15:30:00", std::nullopt},
        {"2024-06-19 15:30:00 extra", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseManifestDateTime(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(ManifestDateTimeTest, ReadsTheSystemLocalesOwnForm) {
    const QDateTime moment(QDate(2024, 6, 19), QTime(15, 30, 0), Qt::LocalTime);
    for (QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        // The text comes from this machine's locale, so it differs from machine to machine; only
        // what every such form keeps is compared below.
        const QString text = QLocale::system().toString(moment, format);
        SCOPED_TRACE(text.toStdString());
        const std::optional<QDateTime> parsed = ParseManifestDateTime(text);
        ASSERT_TRUE(parsed.has_value());
        // A short form may leave the seconds out; the minute is always there.
        EXPECT_EQ(parsed->date(), moment.date());
        EXPECT_EQ(parsed->time().hour(), 15);
        EXPECT_EQ(parsed->time().minute(), 30);
    }
}

TEST(UpdateFilePathsTest, JoinsFolderDirAndNameAsTheManifestWritesThem) {
    const QString base = UpdateBaseAddress("127.0.0.1:8080");
    EXPECT_EQ(base, "http://127.0.0.1:8080/update/QV_Lodvik/");
    // A base address with its scheme is asked as it says.
    EXPECT_EQ(UpdateBaseAddress("https://updates.example.com:8443"),
              "https://updates.example.com:8443/update/QV_Lodvik/");
    // A given scheme is kept as written, upper case included, and a trailing slash on the host is
    // not doubled.
    EXPECT_EQ(UpdateBaseAddress("HTTP://h/"), "HTTP://h/update/QV_Lodvik/");
    // Backslashes become slashes, leading and doubled separators and "." folders are dropped, and
    // a DIR is glued to the name as it stands: "plugins" plus "a.dll" gives "pluginsa.dll". The
    // temporary copy and the address use only the name, whatever DIR says.
    struct Case {
        const char* dir;
        const char* name;
        const char* installed;
    } cases[] = {
        {"\\", "a.dll", "/p/a.dll"},
        {"", "a.dll", "/p/a.dll"},
        {"/", "a.dll", "/p/a.dll"},
        {"plugins\\", "a.dll", "/p/plugins/a.dll"},
        {"plugins\\sub\\", "a.dll", "/p/plugins/sub/a.dll"},
        {"plugins/sub/", "a.dll", "/p/plugins/sub/a.dll"},
        {"plugins", "a.dll", "/p/pluginsa.dll"},  // no separator is added
        {".\\", "a.dll", "/p/a.dll"},
        {"update\\sub\\", "a.dll", "/p/update/sub/a.dll"},
        {"\\", "数据.dat", "/p/数据.dat"},
        // Written for the Windows tools, which join folder, DIR and name and
        // read a doubled separator as one.
        {"\\plugins\\", "a.dll", "/p/plugins/a.dll"},
        {"\\\\plugins\\", "a.dll", "/p/plugins/a.dll"},
        {"plugins\\\\sub\\", "a.dll", "/p/plugins/sub/a.dll"},
        {"\\etc\\", "a.dll", "/p/etc/a.dll"},
        {"/etc/", "a.dll", "/p/etc/a.dll"},
        {"//server/share/", "a.dll", "/p/server/share/a.dll"},
        {"\\\\plugins", "a.dll", "/p/pluginsa.dll"},
        {"\\\\", "a.dll", "/p/a.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " " + c.name);
        const auto paths =
            PathsOfUpdateFile("/p/", base, QString::fromUtf8(c.dir), QString::fromUtf8(c.name));
        ASSERT_TRUE(paths.has_value());
        EXPECT_EQ(paths->installed, QString::fromUtf8(c.installed));
        EXPECT_EQ(paths->temporary, "/p/update/" + QString::fromUtf8(c.name));
        EXPECT_EQ(paths->address, base + QString::fromUtf8(c.name));
    }
}

// Refused: a name that is empty, "." or "..", or holds a separator, a drive or a control
// character; a DIR that climbs with "..", names a drive or a URL, or has a blank or dotted folder.
// A join that turns the file into its own temporary copy, or makes a copy the stored update.ini,
// is refused as well.
TEST(UpdateFilePathsTest, RefusesEveryPlaceOutsideTheProgramFolder) {
    struct Case {
        const char* dir;
        const char* name;
    } cases[] = {
        {"\\", ""},
        {"\\", "."},
        {"\\", ".."},
        {"\\", "..\\evil.dll"},
        {"\\", "../evil.dll"},
        {"\\", "sub/evil.dll"},
        {"\\", "/etc/evil.dll"},
        {"\\", "C:evil.dll"},
        {"\\", "evil\n.dll"},
        {"..\\", "evil.dll"},
        {"..", "evil.dll"},
        {"sub\\..\\..\\", "evil.dll"},
        {"sub/../", "evil.dll"},
        {"plugins\\ \\", "evil.dll"},
        {"...\\", "evil.dll"},
        {"http://host/", "evil.dll"},
        {"C:\\Windows\\", "evil.dll"},
        {"c:", "evil.dll"},
        {"sub\t\\", "evil.dll"},
        {"update\\", "a.dll"},  // the file would be its own temporary copy
        {".\\update\\", "a.dll"},
        {"\\", "update.ini"},  // the temporary copy would be the stored manifest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dir) + " | " + c.name);
        EXPECT_FALSE(PathsOfUpdateFile("/p/", "http://h/update/QV_Lodvik/",
                                       QString::fromUtf8(c.dir), QString::fromUtf8(c.name))
                         .has_value());
    }
}

// A refused DIR is named with why, for the status line and the log.
TEST(UpdateFilePathsTest, SaysWhyADirIsRefused) {
    // Each reason names one kind of refusal: leaving the program folder, a drive or host, an empty
    // folder name, or a control character. An accepted DIR gives no reason at all.
    const std::pair<const char*, const char*> cases[] = {
        {"..\\", "DIR指向程序文件夹之外"},
        {"C:\\Windows\\", "DIR指定了驱动器或主机"},
        {"sub\\ .\\", "DIR含有空的文件夹名"},
        {"sub\r\n", "DIR含有控制字符"},
    };
    for (const auto& [dir, reason] : cases)
        EXPECT_EQ(DirValueRefusal(QString::fromUtf8(dir)), QString::fromUtf8(reason)) << dir;
    EXPECT_EQ(DirValueRefusal("\\plugins\\"), std::nullopt);
}

TEST(ManifestTermsTest, ModeIs644Or755AndSizeAWholeNumber) {
    // The outer optional says whether the text is accepted; the inner one is the mode. An empty
    // text is accepted with no mode, padding is trimmed, and only 755 and 644 pass, never with a
    // leading zero or extra bits.
    const std::pair<const char*, std::optional<std::optional<unsigned>>> modes[] = {
        {"", std::optional<unsigned>()}, {"755", 0755u},        {" 644 ", 0644u},
        {"4755", std::nullopt},          {"777", std::nullopt}, {"0755", std::nullopt},
        {"rwx", std::nullopt},
    };
    for (const auto& [text, expected] : modes) {
        std::optional<unsigned> mode;
        EXPECT_EQ(ParseManifestMode(text, &mode), expected.has_value()) << text;
        if (expected) {
            EXPECT_EQ(mode, *expected) << text;
        }
    }
    // An empty size is accepted as "no size"; only a plain non-negative whole number is read.
    std::optional<qint64> size;
    EXPECT_TRUE(ParseManifestSize("", &size));
    EXPECT_EQ(size, std::nullopt);
    EXPECT_TRUE(ParseManifestSize("10", &size));
    EXPECT_EQ(size, 10);
    EXPECT_FALSE(ParseManifestSize("10k", &size));
    EXPECT_FALSE(ParseManifestSize("-1", &size));
}

// Only the first line is kept and trimmed, so later sections such as "[LINKFLAG]" are ignored.
// Bytes that are not UTF-8 are read as GB18030.
TEST(DateStampTextTest, KeepsOneTrimmedLine) {
    EXPECT_EQ(DateStampText("2024-06-19"), "2024-06-19");
    EXPECT_EQ(DateStampText("2024-06-19\r\n"), "2024-06-19");
    EXPECT_EQ(DateStampText("  2024-06-19 15:30  \n"), "2024-06-19 15:30");
    EXPECT_EQ(DateStampText("2024-06-19\r\n[LINKFLAG]\r\nLinkSql=1\r\n"), "2024-06-19");
    EXPECT_EQ(DateStampText("\xb8\xfc\xd0\xc2"), QString::fromUtf8("更新"));  // GB18030
    EXPECT_EQ(DateStampText(""), "");
}

TEST(FileDigestTest, ComparesSha256InAnyCase) {
    TempFolder folder;
    folder.write("a.bin", "abc");
    // The hex digest is compared without regard to case, and changing a single digit makes it a
    // mismatch.
    const QString digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    EXPECT_TRUE(FileHasSha256(folder.file("a.bin"), digest));
    EXPECT_TRUE(FileHasSha256(folder.file("a.bin"), digest.toUpper()));
    EXPECT_FALSE(FileHasSha256(folder.file("a.bin"), QString(digest).replace(0, 1, "c")));
    // A missing file gives false here, the same answer as a mismatch; FileMatchesSha256 below
    // tells the two apart.
    EXPECT_FALSE(FileHasSha256(folder.file("missing.bin"), digest));
}

// A copy that cannot be read is told apart from one with other bytes: the
// first is kept and named unreadable, the second deleted as not the file.
TEST(FileDigestTest, UnreadableFileIsAFailureWithTheSystemsWordsNotAMismatch) {
    TempFolder folder;
    folder.write("a.bin", "abc");
    const QString digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    // A file that can be read but holds other bytes gives ok() with false, so the caller deletes
    // it as not the file.
    const Result<bool> other =
        FileMatchesSha256(folder.file("a.bin"), QString(digest).replace(0, 1, "c"));
    ASSERT_TRUE(other.ok());
    EXPECT_FALSE(other.value());
    QDir(folder.path()).mkpath("folder.bin");
    // A missing path and a folder both fail to read, so neither counts as a mismatch: each ends
    // not ok, with the system's reason.
    for (const char* name : {"missing.bin", "folder.bin"}) {
        SCOPED_TRACE(name);
        const Result<bool> unreadable = FileMatchesSha256(folder.file(name), digest);
        EXPECT_FALSE(unreadable.ok());
        EXPECT_FALSE(unreadable.reason().isEmpty());
    }
}
