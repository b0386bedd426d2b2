// The update server's pages and the manifest's values, written and read by
// the one module that owns them: manifests exactly as novaroll-publish writes
// them today, as its first version wrote them (before "size" and "mode") and
// as the Windows tools wrote them (no terms, no digest, DIR as they liked),
// and every value written then read.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "ManifestFormat.h"
#include "QtPrinters.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

// Wall builds a date and time with no zone through WallClockTime, which is how the datetime value
// of a file section is expected to read back.
QDateTime Wall(int year, int month, int day, int hour, int minute, int second) {
    return WallClockTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Utc is used for the expiry, which is written with a trailing Z.
QDateTime Utc(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

// The same hex digest appears in lowercase in one fixture and in uppercase in another, so both
// spellings must parse to the same bytes.
const char kDigest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(ManifestFormatTest, TheServersPagesAndFolder) {
    EXPECT_EQ(kUpdateServerFolder, "/update/QV_Lodvik/");
    EXPECT_EQ(kManifestPageName, "QV_Lodvik.htm");
    EXPECT_EQ(kManifestSignatureName, "QV_Lodvik.htm.sig");
    EXPECT_EQ(kDateStampPageName, "Date.txt");
    // The page names come back in a fixed order: the manifest, its signature, then the date stamp.
    EXPECT_EQ(UpdateServerPageNames(),
              (QStringList{"QV_Lodvik.htm", "QV_Lodvik.htm.sig", "Date.txt"}));
}

// One file's section read back.
struct FileValues {
    // A std::nullopt field means the key is missing from the section, or is present with nothing
    // readable in it.
    const char* name;
    QString dir;  // NormalisedDirValue of DIR
    std::optional<QDateTime> datetime;
    std::optional<QByteArray> digest;
    std::optional<qint64> size;
    std::optional<unsigned> mode;
};

// serial and expires are nullopt for manifests with no terms section at all.
struct ManifestFixture {
    const char* what;
    QByteArray bytes;
    std::optional<qint64> serial;
    std::optional<QDateTime> expires;
    std::vector<FileValues> files;
};

// Manifests as they stand on update servers.
std::vector<ManifestFixture> Manifests() {
    const QByteArray digest = QByteArray::fromHex(kDigest);
    // The first fixture has a terms section, size on both files, and mode only on the first file,
    // so the second file reads no mode. The second has a terms section but no size or mode. The
    // third has no terms section, a missing DIR, a DIR with leading and doubled backslashes, and
    // dates with slashes, without seconds, or without a time.
    return {
        {"novaroll-publish today",
         QByteArray("[/manifest]\r\nserial=1765600000\r\nexpires=2027-01-31T08:00:00Z\r\n"
                    "\r\n[QV_Lodvik.exe]\r\nDIR=\\\r\ndatetime=2026-12-13 02:30:00\r\nsha256=") +
             kDigest +
             "\r\nsize=70000\r\nmode=755\r\n"
             "\r\n[plugin.dll]\r\nDIR=plugins\\sub\\\r\ndatetime=2026-12-01 09:05:07\r\nsha256=" +
             kDigest + "\r\nsize=0\r\n",
         1765600000,
         Utc(2027, 1, 31, 8, 0, 0),
         {{"QV_Lodvik.exe", "", Wall(2026, 12, 13, 2, 30, 0), digest, 70000, 0755},
          {"plugin.dll", "plugins/sub/", Wall(2026, 12, 1, 9, 5, 7), digest, 0, std::nullopt}}},
        {"novaroll-publish's first version, before size and mode",
         QByteArray("[/manifest]\r\nserial=7\r\nexpires=2026-12-31T23:59:59Z\r\n"
                    "\r\n[a.dll]\r\nDIR=\\\r\ndatetime=2026-12-13 02:30:00\r\nsha256=") +
             QByteArray(kDigest).toUpper() + "\r\n",
         7,
         Utc(2026, 12, 31, 23, 59, 59),
         {{"a.dll", "", Wall(2026, 12, 13, 2, 30, 0), digest, std::nullopt, std::nullopt}}},
        {"the Windows tools",
         "[new.dll]\r\ndatetime=2024-06-19 15:30:00\r\n"
         "[newer.dll]\r\nDIR=\\\r\ndatetime=2024/6/19 15:30:00\r\n"
         "[plugin.dll]\r\nDIR=\\\\plugins\\\\sub\\\r\ndatetime=2024-06-19 15:30\r\n"
         "[\xca\xfd\xbe\xdd.dat]\r\nDIR=data\\\r\ndatetime=2024-6-9\r\n",
         std::nullopt,
         std::nullopt,
         {{"new.dll", "", Wall(2024, 6, 19, 15, 30, 0), std::nullopt, std::nullopt, std::nullopt},
          {"newer.dll", "", Wall(2024, 6, 19, 15, 30, 0), std::nullopt, std::nullopt, std::nullopt},
          {"plugin.dll", "plugins/sub/", Wall(2024, 6, 19, 15, 30, 0), std::nullopt, std::nullopt,
           std::nullopt},
          {"数据.dat", "data/", Wall(2024, 6, 9, 0, 0, 0), std::nullopt, std::nullopt,
           std::nullopt}}},
    };
}

// Each fixture is read through SettingsFile and the manifest helpers, so all three layouts must
// give the values listed in Manifests().
TEST(ManifestFormatTest, ManifestsOfEveryPublisherReadTheSame) {
    TempFolder folder;
    for (const ManifestFixture& m : Manifests()) {
        SCOPED_TRACE(m.what);
        // The same file name is rewritten for each fixture, so no section from the previous
        // fixture remains.
        folder.write(kManifestPageName, m.bytes);
        const SettingsFile manifest(folder.file(kManifestPageName));
        EXPECT_EQ(
            ParseManifestSerial(manifest.readText(kManifestTermsSection, kManifestSerialKey, {})),
            m.serial);
        EXPECT_EQ(
            ParseManifestExpiry(manifest.readText(kManifestTermsSection, kManifestExpiresKey, {})),
            m.expires);
        QStringList files;
        // Sections come back in file order minus the terms section, so files[i] lines up with
        // m.files[i].
        for (const QString& section : manifest.sectionNames())
            if (!IsManifestTermsSection(section)) files << section;
        ASSERT_EQ(files.size(), qsizetype(m.files.size()));
        for (size_t i = 0; i < m.files.size(); ++i) {
            const FileValues& f = m.files[i];
            const QString name = QString::fromUtf8(f.name);
            SCOPED_TRACE(f.name);
            EXPECT_EQ(files[qsizetype(i)], name);
            // A section with no DIR reads kFileDirDefault; backslashes become slashes and the
            // program folder itself becomes the empty string.
            EXPECT_EQ(NormalisedDirValue(manifest.readText(name, kFileDirKey, kFileDirDefault)),
                      f.dir);
            EXPECT_EQ(ParseManifestDateTime(manifest.readText(name, kFileTimeKey, {})), f.datetime);
            EXPECT_EQ(ParseManifestDigest(manifest.readText(name, kFileDigestKey, {})), f.digest);
            std::optional<qint64> size;
            // A missing size counts as a successful parse that leaves the result nullopt; only
            // text that is present but malformed returns false.
            EXPECT_TRUE(ParseManifestSize(manifest.readText(name, kFileSizeKey, {}), &size));
            EXPECT_EQ(size, f.size);
            std::optional<unsigned> mode;
            EXPECT_TRUE(ParseManifestMode(manifest.readText(name, kFileModeKey, {}), &mode));
            EXPECT_EQ(mode, f.mode);
        }
    }
}

// Each value as the publisher writes it today, byte for byte, and read back.
TEST(ManifestFormatTest, EachValueIsWrittenAsTodayAndReadBack) {
    EXPECT_EQ(ManifestSerialText(1765600000), "1765600000");
    EXPECT_EQ(ParseManifestSerial("1765600000"), 1765600000);

    const QDateTime expires = Utc(2027, 1, 31, 8, 5, 9);
    EXPECT_EQ(ManifestExpiryText(expires), "2027-01-31T08:05:09Z");
    // An instant given at +08:00 is still written in UTC with Z, so only the instant matters, not
    // the offset it was expressed in.
    EXPECT_EQ(ManifestExpiryText(expires.toOffsetFromUtc(8 * 3600)), "2027-01-31T08:05:09Z");
    EXPECT_EQ(ParseManifestExpiry("2027-01-31T08:05:09Z"), expires);

    const QDateTime published(QDate(2026, 12, 13), QTime(2, 30, 7, 500), Qt::LocalTime);
    // The 500 milliseconds are dropped, because the text carries whole seconds only.
    EXPECT_EQ(ManifestDateTimeText(published), "2026-12-13 02:30:07");
    EXPECT_EQ(ParseManifestDateTime("2026-12-13 02:30:07"), Wall(2026, 12, 13, 2, 30, 7));

    EXPECT_EQ(ManifestDigestText(QByteArray::fromHex(kDigest)), kDigest);
    EXPECT_EQ(ParseManifestDigest(kDigest), QByteArray::fromHex(kDigest));

    EXPECT_EQ(ManifestSizeText(70000), "70000");
    // The mode is written as octal digits without a leading zero: 0755 becomes 755.
    EXPECT_EQ(ManifestModeText(0755), "755");
    EXPECT_EQ(ManifestModeText(0644), "644");

    // Both "" and "." name the program folder and are written as a lone backslash; subfolders get
    // backslash separators plus a trailing backslash.
    const struct {
        const char* folder;
        const char* dir;
        const char* normalised;
    } dirs[] = {
        {"", "\\", ""},
        {".", "\\", ""},
        {"plugins", "plugins\\", "plugins/"},
        {"plugins/sub", "plugins\\sub\\", "plugins/sub/"},
    };
    for (const auto& d : dirs) {
        SCOPED_TRACE(d.folder);
        EXPECT_EQ(ManifestDirValue(d.folder), d.dir);
        EXPECT_EQ(NormalisedDirValue(ManifestDirValue(d.folder)), d.normalised);
    }

    // The date stamp is the ISO date followed by CRLF, and DateStampText removes the line ending
    // again.
    EXPECT_EQ(DateStampBytes(published), "2026-12-13\r\n");
    EXPECT_EQ(DateStampText(DateStampBytes(published)), "2026-12-13");
}

TEST(ManifestFormatTest, WritingThenReadingRoundTrips) {
    // 999999999999999999 round-trips, while 1000000000000000000 is rejected further down, which
    // sets the serial's upper limit.
    for (const qint64 serial : {qint64(0), qint64(1), qint64(999'999'999'999'999'999)})
        EXPECT_EQ(ParseManifestSerial(ManifestSerialText(serial)), serial);
    for (const QDateTime& time :
         {Utc(2000, 1, 1, 0, 0, 0), Utc(2024, 2, 29, 23, 59, 59), Utc(2099, 12, 31, 12, 0, 1)}) {
        SCOPED_TRACE(time.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(ParseManifestExpiry(ManifestExpiryText(time)), time);
        // The file datetime is written in local time, so reading it back gives the wall clock of
        // the instant converted to local time, not of the UTC value.
        const QDateTime local = time.toLocalTime();
        EXPECT_EQ(ParseManifestDateTime(ManifestDateTimeText(time)),
                  WallClockTime(local.date(), local.time()));
        // For these UTC instants the stamp must carry the same date as time.date().
        EXPECT_EQ(DateStampText(DateStampBytes(time)), time.date().toString(Qt::ISODate));
    }
    // The size text must survive even the largest qint64.
    for (const qint64 size : {qint64(0), qint64(1), std::numeric_limits<qint64>::max()}) {
        std::optional<qint64> read;
        EXPECT_TRUE(ParseManifestSize(ManifestSizeText(size), &read));
        EXPECT_EQ(read, size);
    }
    for (const unsigned mode : {0644u, 0755u}) {
        std::optional<unsigned> read;
        EXPECT_TRUE(ParseManifestMode(ManifestModeText(mode), &read));
        EXPECT_EQ(read, mode);
    }
    // Digests made of extreme byte values must come back unchanged through their hex text.
    for (const QByteArray& digest :
         {QByteArray(32, '\0'), QByteArray(32, '\xff'), QByteArray::fromHex(kDigest)})
        EXPECT_EQ(ParseManifestDigest(ManifestDigestText(digest)), digest);
}

TEST(ManifestFormatTest, ValuesNoPublisherWritesReadAsNone) {
    // The digest text is refused when it is empty, too short, contains a non-hex character, or has
    // a leading space.
    for (const char* digest :
         {"", "ba78", "zz7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
          " ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"}) {
        SCOPED_TRACE(digest);
        EXPECT_EQ(ParseManifestDigest(digest), std::nullopt);
    }
    // A negative number, exponent notation, or a value of 10^18 or more gives no serial.
    for (const char* serial : {"", "-1", "1e5", "1000000000000000000"}) {
        SCOPED_TRACE(serial);
        EXPECT_EQ(ParseManifestSerial(serial), std::nullopt);
    }
    // Expiry parsing is strict: a space instead of T, an impossible date, or missing seconds each
    // give nullopt, unlike the file datetime, which accepts missing seconds.
    for (const char* expiry :
         {"2027-01-31 08:00:00", "2027-02-30T08:00:00Z", "2027-01-31T08:00Z"}) {
        SCOPED_TRACE(expiry);
        EXPECT_EQ(ParseManifestExpiry(expiry), std::nullopt);
    }
    std::optional<qint64> size;
    EXPECT_FALSE(ParseManifestSize("12 KB", &size));
    std::optional<unsigned> mode;
    // 4755 (with setuid) and 777 are both refused, while 644 and 755 parse.
    EXPECT_FALSE(ParseManifestMode("4755", &mode));
    EXPECT_FALSE(ParseManifestMode("777", &mode));
}

}  // namespace
