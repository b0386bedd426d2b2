// The publisher's command: its key files, the folder it publishes, and the
// manifest in it as the updater's own reader takes it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "Gb18030.h"
#include "ManifestTrust.h"
#include "PatternBytes.h"
#include "PublishCommand.h"
#include "ReleaseManifest.h"
#include "SettingsFile.h"
#include "SigningKeyFiles.h"
#include "TempFolder.h"
#include "UpdateRules.h"

namespace {

// The fixed publish time every test signs at; it is local time, and the manifest datetimes and the
// date text are written from it.
const QDateTime kPublishedAt(QDate(2026, 12, 13), QTime(9, 30, 0), Qt::LocalTime);

struct CommandResult {
    int status;
    QString out;
    QString err;
};

// Runs the command in-process with its output and error text caught in strings. Status 0 is
// success, 1 a refusal, and 2 arguments the command does not understand, as the tests below check.
CommandResult publish(const QStringList& arguments, const QDateTime& now = kPublishedAt) {
    CommandResult result;
    QTextStream out(&result.out);
    QTextStream err(&result.err);
    result.status = RunPublishCommand(arguments, out, err, now);
    return result;
}

// Gives only the permission bits of a path, so 0600 and 0700 compare without the file-type bits. A
// failed stat is reported as a test failure, not thrown.
mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

// Lists the files of a folder, hidden ones included and subfolders left out, sorted so whole lists
// can be compared. Any stray file in a flat output folder therefore shows up.
QStringList entriesOf(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

class PublishCommandTest : public ::testing::Test {
  protected:
    // Each test starts with a fresh key pair in keys and a release of three files. One is a
    // program with the owner's execute bit, one sits two folders down, and one has a non-ASCII
    // name in a non-ASCII folder. patternBytes gives each file its own contents and size.
    void SetUp() override {
        ASSERT_EQ(publish({"keygen", keys()}).status, 0);
        release("QV_Lodvik.exe", patternBytes(5000, 1));
        // A program: the manifest gives it mode 755, the others none.
        QFile::setPermissions(QDir(releaseFolder()).filePath("QV_Lodvik.exe"),
                              QFile::permissions(QDir(releaseFolder()).filePath("QV_Lodvik.exe")) |
                                  QFileDevice::ExeOwner);
        release("plugins/sub/plugin.dll", patternBytes(70000, 2));
        release(QString::fromUtf8("报表/打印.dll"), patternBytes(300, 3));
    }

    // Every path lies under one temporary folder, so each test works in a folder of its own.
    QString keys() const { return work.file("keys"); }
    QString key() const { return QDir(keys()).filePath(kPrivateKeyFileName); }
    QString releaseFolder() const { return work.file("release"); }
    QString out() const { return work.file("web"); }
    QString outFile(const QString& name) const { return QDir(out()).filePath(name); }
    // Creates the parent folders first, so a relative path with subfolders can be added to the
    // release in one call.
    void release(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(QDir(releaseFolder()).filePath(relative)).absolutePath());
        writeFileBytes(QDir(releaseFolder()).filePath(relative), bytes);
    }
    // Signs the release with the private key into the web folder. Extra arguments are appended,
    // and now fixes the clock the command sees.
    CommandResult sign(QStringList extra = {}, const QDateTime& now = kPublishedAt) {
        return publish(QStringList{"sign", releaseFolder(), "--key", key(), "--out", out()} + extra,
                       now);
    }
    // Builds the trust the updater would hold from the published public key file, read as Latin-1
    // text.
    UpdateTrust trust() const {
        return UpdateTrustFromSetting(
            QString::fromLatin1(readFileBytes(QDir(keys()).filePath(kPublicKeyFileName))));
    }

    TempFolder work;
};

}  // namespace

TEST_F(PublishCommandTest, KeygenWritesAPrivateKeyOnlyItsOwnerReadsAndNeverReplacesIt) {
    // Only the owner may read or write the private key.
    EXPECT_EQ(modeOf(key()), 0600u);
    const QByteArray privateKey = readFileBytes(key());
    const QByteArray publicKey = readFileBytes(QDir(keys()).filePath(kPublicKeyFileName));
    EXPECT_TRUE(publicKey.endsWith('\n'));
    EXPECT_EQ(trust().publicKeys.size(), 1);

    // A second keygen into the same folder fails with status 1 and leaves both key files byte for
    // byte as they were.
    const CommandResult again = publish({"keygen", keys()});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains("already exists")) << again.err.toStdString();
    EXPECT_EQ(readFileBytes(key()), privateKey);
    EXPECT_EQ(readFileBytes(QDir(keys()).filePath(kPublicKeyFileName)), publicKey);

    // A folder keygen makes is its owner's alone.
    ASSERT_EQ(publish({"keygen", work.file("new/keys")}).status, 0);
    // A keys folder that keygen creates itself is made owner-only, with mode 0700.
    EXPECT_EQ(modeOf(work.file("new/keys")), 0700u);
}

// The folder to serve holds every file side by side with the manifest, its
// signature and the date text; the updater's reader finds each file with its
// folder, time and digest, and the trust rules take the manifest.
TEST_F(PublishCommandTest, SignedReleaseReadsBackThroughTheUpdatersReader) {
    const CommandResult result = sign({"--serial", "42", "--expires", "10"});
    ASSERT_EQ(result.status, 0) << result.err.toStdString();

    const QString chinese = QString::fromUtf8("打印.dll");
    // The output is flat: files from the release's subfolders land under their base names beside
    // the manifest, its signature and the date text.
    EXPECT_EQ(entriesOf(out()), (QStringList{"Date.txt", "QV_Lodvik.exe", "QV_Lodvik.htm",
                                             "QV_Lodvik.htm.sig", "plugin.dll", chinese}));
    EXPECT_EQ(readFileBytes(outFile("plugin.dll")), patternBytes(70000, 2));
    EXPECT_EQ(readFileBytes(outFile(chinese)), patternBytes(300, 3));
    // The date text is the publish date followed by CR LF.
    EXPECT_EQ(readFileBytes(outFile("Date.txt")), QByteArray("2026-12-13\r\n"));

    const QByteArray manifest = readFileBytes(outFile("QV_Lodvik.htm"));
    // A non-ASCII name is written into its section header as GB18030, so its UTF-8 bytes must not
    // appear anywhere in the manifest.
    EXPECT_TRUE(manifest.contains("[" + toGb18030(chinese) + "]\r\n"));
    EXPECT_FALSE(manifest.contains(chinese.toUtf8()));
    EXPECT_TRUE(
        ManifestSignatureHolds(trust(), manifest, readFileBytes(outFile("QV_Lodvik.htm.sig"))));

    // The updater stores the page with CR LF after it and reads that copy.
    TempFolder program;
    // The stored copy carries an extra CR LF; reading it must still give the same sections and
    // values.
    program.write("update.ini", manifest + "\r\n");
    const SettingsFile stored(program.file("update.ini"));
    // The manifest section comes first, then the files in this order.
    EXPECT_EQ(stored.sectionNames(),
              (QStringList{"/manifest", "QV_Lodvik.exe", "plugin.dll", chinese}));
    struct Listed {
        QString name;
        QString installedBelow;
        QString size;
        QString mode;
    } listed[] = {
        {"QV_Lodvik.exe", "QV_Lodvik.exe", "5000", "755"},
        {"plugin.dll", "plugins/sub/plugin.dll", "70000", ""},
        {chinese, QString::fromUtf8("报表/打印.dll"), "300", ""},
    };
    const QString base = UpdateBaseAddress("update.example");
    for (const Listed& file : listed) {
        SCOPED_TRACE(file.name.toStdString());
        // The DIR value falls back to a backslash, meaning the program folder itself, when a
        // section has no DIR key.
        const auto paths = PathsOfUpdateFile(program.folder(), base,
                                             stored.readText(file.name, "DIR", "\\"), file.name);
        ASSERT_TRUE(paths);
        // The install path is the program folder joined with the file's path inside the release,
        // so the updater recreates the release layout from the flat download folder.
        EXPECT_EQ(paths->installed, program.folder() + file.installedBelow);
        EXPECT_EQ(paths->address, base + file.name);
        const QString digest = stored.readText(file.name, "sha256", "");
        // One digest matches both the release original and the flat copy, so copying changed no
        // byte.
        EXPECT_TRUE(FileHasSha256(QDir(releaseFolder()).filePath(file.installedBelow), digest));
        EXPECT_TRUE(FileHasSha256(outFile(file.name), digest));
        // The size no download grows past, and the mode of a program, both
        // under the signature like every other key.
        EXPECT_EQ(stored.readText(file.name, "size", ""), file.size);
        EXPECT_EQ(stored.readText(file.name, "mode", ""), file.mode);
        // The manifest stores the local wall-clock fields of the publish time and the reader takes
        // them as UTC. For example, 09:30:00 local is read back as 09:30:00 UTC, the same fields
        // with no offset applied.
        EXPECT_EQ(ParseManifestDateTime(stored.readText(file.name, "datetime", "")),
                  QDateTime(kPublishedAt.date(), kPublishedAt.time(), Qt::UTC));
    }
    qint64 serial = 0;
    // The expiry is the publish time in UTC plus the 10 days given by --expires.
    const QDateTime expiry = kPublishedAt.toUTC().addDays(10);
    // With 42 as the second argument the manifest's own serial 42 passes, and it is reported back
    // through serial.
    EXPECT_EQ(CheckManifestTerms(stored, 42, expiry, &serial), ManifestRefusal::None);
    EXPECT_EQ(serial, 42);
    // The expiry second itself still passes; one second later the manifest is refused as expired.
    EXPECT_EQ(CheckManifestTerms(stored, 42, expiry.addSecs(1), &serial), ManifestRefusal::Expired);
}

// The manifest byte for byte as the publisher writes it today, which the
// updater's reader takes back value for value.
TEST(ReleaseManifestBytesTest, WritesTheManifestAsTodayAndReadsItBack) {
    // Any 64 hex digits will do here; the test never hashes anything against this value.
    const char digest[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    std::vector<ReleaseFile> files(2);
    files[0].name = "QV_Lodvik.exe";
    files[0].dirValue = "\\";
    files[0].relativePath = "QV_Lodvik.exe";
    files[0].datetime = "2026-12-13 09:30:00";
    files[0].sha256 = digest;
    files[0].size = 5000;
    files[0].executable = true;
    files[1].name = QString::fromUtf8("打印.dll");
    files[1].dirValue = QString::fromUtf8("报表\\");
    files[1].relativePath = QString::fromUtf8("报表/打印.dll");
    files[1].datetime = "2026-12-01 18:05:07";
    files[1].sha256 = digest;
    // A size of 0 is still written, while only the file marked executable gets a mode line.
    files[1].size = 0;
    const QDateTime expires(QDate(2026, 12, 23), QTime(9, 30, 0), Qt::UTC);

    // The exact layout: the manifest section comes first, expires is written in ISO form with a Z,
    // lines end in CR LF, and a blank line separates sections. The DIR value keeps the backslash
    // separator and is GB18030 like the name.
    const QByteArray bytes = ReleaseManifestBytes(files, 42, expires);
    EXPECT_EQ(bytes,
              "[/manifest]\r\nserial=42\r\nexpires=2026-12-23T09:30:00Z\r\n"
              "\r\n[QV_Lodvik.exe]\r\nDIR=\\\r\ndatetime=2026-12-13 09:30:00\r\nsha256=" +
                  QByteArray(digest) +
                  "\r\nsize=5000\r\nmode=755\r\n"
                  "\r\n[" +
                  toGb18030(QString::fromUtf8("打印.dll")) +
                  "]\r\nDIR=" + toGb18030(QString::fromUtf8("报表\\")) +
                  "\r\ndatetime=2026-12-01 18:05:07\r\nsha256=" + QByteArray(digest) +
                  "\r\nsize=0\r\n");
    TempFolder folder;
    folder.write("QV_Lodvik.htm", bytes);
    // The written bytes read back to the same files, serial and expiry without throwing.
    EXPECT_NO_THROW(CheckManifestReadsBack(folder.file("QV_Lodvik.htm"), files, 42, expires));
}

// Publishing again: a file with new bytes gets the new time, so clients that
// fetched the old one since its own time still fetch it; an unchanged file
// keeps its time, so nobody fetches it again. The serial goes up by itself,
// and a lower one is refused.
TEST_F(PublishCommandTest, PublishingAgainDatesOnlyChangedFilesAndKeepsSerialsRising) {
    ASSERT_EQ(sign().status, 0);
    const QString firstManifest = work.file("first.ini");
    // A copy of the first manifest is kept, because the second signing overwrites it in place.
    writeFileBytes(firstManifest, readFileBytes(outFile("QV_Lodvik.htm")));
    // Only the plugin's bytes change between the two signings; the other two files stay as they
    // were.
    release("plugins/sub/plugin.dll", patternBytes(70000, 9));

    const QDateTime later = kPublishedAt.addDays(2);
    const CommandResult again = sign({}, later);
    ASSERT_EQ(again.status, 0) << again.err.toStdString();
    const SettingsFile first(firstManifest);
    const SettingsFile second(outFile("QV_Lodvik.htm"));
    EXPECT_EQ(second.readText("QV_Lodvik.exe", "datetime", ""),
              first.readText("QV_Lodvik.exe", "datetime", ""));
    // The changed file takes the second signing's clock, formatted the way the manifest writes
    // datetimes.
    EXPECT_EQ(second.readText("plugin.dll", "datetime", ""), later.toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_NE(second.readText("plugin.dll", "sha256", ""),
              first.readText("plugin.dll", "sha256", ""));
    // With no --serial given, the serial is the signing time in whole seconds since the epoch. A
    // later signing therefore gives a higher serial.
    EXPECT_EQ(second.readText("/manifest", "serial", ""),
              QString::number(later.toSecsSinceEpoch()));
    EXPECT_GT(second.readText("/manifest", "serial", "").toLongLong(),
              first.readText("/manifest", "serial", "").toLongLong());

    const QByteArray published = readFileBytes(outFile("QV_Lodvik.htm"));
    // An explicit serial below the published one is refused, and the published manifest stays byte
    // for byte as it was.
    const CommandResult lower = sign({"--serial", "5"}, later.addDays(1));
    EXPECT_EQ(lower.status, 1);
    EXPECT_TRUE(lower.err.contains("lower")) << lower.err.toStdString();
    EXPECT_EQ(readFileBytes(outFile("QV_Lodvik.htm")), published);
}

// A release the updater could not receive as listed, or a key that is not
// safe to sign with, publishes nothing that counts.
TEST_F(PublishCommandTest, RefusesWhatTheUpdaterCouldNotReceiveAsListed) {
    // Each case adds one file to the release; signing must then fail with status 1 and leave
    // neither a manifest nor a signature behind.
    struct Case {
        const char* what;
        QString file;  // added to the release
        const char* message;
    } cases[] = {
        {"one name in two folders", "other/plugin.dll", "one name in two folders"},
        {"one name in two cases", "other/PLUGIN.DLL", "one name in two folders"},
        {"the date text", "Date.txt", "own page"},
        {"the signature's name", "sub/QV_Lodvik.htm.sig", "own page"},
        {"a name the reader trims", "trailing.dll ", "read the manifest differently"},
        {"a name the reader cuts", "a]b.dll", "read the manifest differently"},
        {"a folder the reader splits", "odd\\folder/x.dll", "read the manifest differently"},
        {"a name with a line break", "two\nlines.dll", "refuses this name"},
    };
    // The output folder stays empty of a manifest after every case, so no earlier case leaves one
    // for a later case to be checked against.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = QDir(releaseFolder()).filePath(c.file);
        release(c.file, "x");
        const CommandResult result = sign();
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(outFile("QV_Lodvik.htm")));
        EXPECT_FALSE(QFileInfo::exists(outFile("QV_Lodvik.htm.sig")));
        // The added file is removed so the next case signs the three files from SetUp plus only
        // its own addition.
        QFile::remove(path);
    }
}

TEST_F(PublishCommandTest, RefusesKeysOthersCanReadAndFilesThatAreNoKey) {
    // A key the group and others can read is refused, and the message names the chmod that would
    // fix it.
    QFile::setPermissions(key(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther);
    CommandResult result = sign();
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains("chmod 600")) << result.err.toStdString();

    // A public key given with owner-only mode gets past the permission check and is refused for
    // its contents.
    writeFileBytes(work.file("public-as-key"),
                   readFileBytes(QDir(keys()).filePath(kPublicKeyFileName)));
    QFile::setPermissions(work.file("public-as-key"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    result =
        publish({"sign", releaseFolder(), "--key", work.file("public-as-key"), "--out", out()});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains("no Ed25519 private key")) << result.err.toStdString();

    // An output folder inside the release folder is refused; none of the three refusals creates
    // the default web folder.
    result = publish(
        {"sign", releaseFolder(), "--key", key(), "--out", QDir(releaseFolder()).filePath("web")});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(result.err.contains("lies in the release folder")) << result.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out()));
}

TEST(PublishCommandUsageTest, ArgumentsItDoesNotUnderstandShowTheUsage) {
    // Each of these must end with status 2 and the usage text, never with a refusal's status 1. A
    // count of 36500 days would be the hundred years; 36501 is one over.
    const QStringList wrong[] = {
        {},
        {"keygen"},
        {"keygen", "a", "b"},
        {"sign", "release"},
        {"sign", "--key", "k"},
        {"sign", "release", "--key"},
        {"sign", "release", "--key", "k", "--serial", "-1"},
        {"sign", "release", "--key", "k", "--serial", "12x"},
        {"sign", "release", "--key", "k", "--expires", "0"},
        // A count is digits only, and a hundred years at the most.
        {"sign", "release", "--key", "k", "--expires", "+10"},
        {"sign", "release", "--key", "k", "--expires", " 10"},
        {"sign", "release", "--key", "k", "--expires", "36501"},
        {"sign", "release", "--key", "k", "--serial", "1000000000000000000"},
        {"sign", "release", "--key", "k", "--colour", "red"},
        {"sign", "release", "other", "--key", "k"},
        {"verify", "release"},
    };
    for (const QStringList& arguments : wrong) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const CommandResult result = publish(arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(result.err.startsWith("usage: novaroll-publish")) << result.err.toStdString();
    }
}

// The built command as a publisher runs it, output folder by default beside the release.
TEST_F(PublishCommandTest, CommandLineToolPublishesBesideTheRelease) {
    QProcess tool;
    // Without --out, the built tool writes beside the release into the release folder's path with
    // -published appended.
    tool.start(NOVAROLL_PUBLISH, {"sign", releaseFolder(), "--key", key()});
    ASSERT_TRUE(tool.waitForFinished(60000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The three files from SetUp are counted; the manifest, signature and date text are not.
    EXPECT_TRUE(tool.readAllStandardOutput().contains("signed 3 files"));
    const QString published = releaseFolder() + "-published/";
    EXPECT_TRUE(ManifestSignatureHolds(trust(), readFileBytes(published + "QV_Lodvik.htm"),
                                       readFileBytes(published + "QV_Lodvik.htm.sig")));
}
