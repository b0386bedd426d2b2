/*
 * Runs the publisher's two commands. RunPublishCommand picks keygen or sign from the first
 * argument. For sign, the arguments go through parseSignOptions; a mistake there, or any other
 * shape of arguments, ends in the usage text and status 2. sign then takes the release through
 * fixed steps: list the files, copy them out (which records their digests), give them publish
 * times against the manifest already in the output folder, build and sign the manifest, and check
 * that it reads back. Only after that does it write the date text, the manifest and the signature.
 * A PublishError or Ed25519Error thrown below becomes a message on err and status 1.
 */
#include "PublishCommand.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

#include "Ed25519.h"
#include "FileReplace.h"
#include "ManifestFormat.h"
#include "ManifestTrust.h"
#include "PublishError.h"
#include "ReleaseManifest.h"
#include "SettingsFile.h"
#include "SigningKeyFiles.h"
#include "TextRules.h"

namespace {

// A hundred years: anything longer is a typing mistake, not a plan.
constexpr qint64 kMostExpiryDays = 36500;

const QString kUsage = QStringLiteral(
    "usage: novaroll-publish keygen DIR\n"
    "       novaroll-publish sign RELEASE_DIR --key KEY [--serial N] [--expires DAYS] [--out "
    "DIR]\n");

struct SignOptions {
    QString releaseFolder;
    QString keyPath;
    QString outFolder;
    std::optional<qint64> serial;
    int expiryDays = kDefaultExpiryDays;
};

// Nothing on a mistake in the arguments.
std::optional<SignOptions> parseSignOptions(const QStringList& arguments) {
    SignOptions options;
    // Flags may come in any order, and a repeated flag keeps its last value. A flag given last
    // with no value after it, an unknown flag, or a second plain argument reaches the final branch
    // and fails the whole parse.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (argument == "--key" && hasValue) {
            options.keyPath = arguments[++i];
        } else if (argument == "--out" && hasValue) {
            options.outFolder = arguments[++i];
        } else if (argument == "--serial" && hasValue) {
            options.serial = ParseManifestSerial(arguments[++i]);
            if (!options.serial) return std::nullopt;
        } else if (argument == "--expires" && hasValue) {
            const std::optional<qint64> days =
                parseBoundedDecimal(QStringView(arguments[++i]), kMostExpiryDays);
            // Values beyond kMostExpiryDays are left to parseBoundedDecimal to refuse. Zero is
            // refused here as well, so "--expires 0" makes the whole parse fail.
            if (!days || *days < 1) return std::nullopt;
            options.expiryDays = static_cast<int>(*days);
        } else if (!argument.startsWith("--") && options.releaseFolder.isEmpty()) {
            options.releaseFolder = argument;
        } else {
            return std::nullopt;
        }
    }
    if (options.releaseFolder.isEmpty() || options.keyPath.isEmpty()) return std::nullopt;
    if (options.outFolder.isEmpty()) {
        // cleanPath drops a trailing slash first. So "rel/" gives "rel-published" beside the
        // folder rather than "rel/-published" inside it, which sign would refuse.
        QString release = QDir::cleanPath(options.releaseFolder);
        options.outFolder = release + QStringLiteral("-published");
    }
    return options;
}

bool isSameOrBelow(const QString& path, const QString& folder) {
    // The appended slash makes the test match whole path parts. "/a/rel-out" does not start with
    // "/a/rel/", while "/a/rel" itself and "/a/rel/out" both count as same or below.
    const QString a = QDir::cleanPath(QFileInfo(path).absoluteFilePath()) + '/';
    const QString b = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) + '/';
    return a.startsWith(b);
}

void writeFile(const QString& path, const QByteArray& bytes) {
    try {
        // System errors from the replace become PublishError, so RunPublishCommand reports them as
        // a failure with status 1.
        replaceFileWith(path.toStdString(), bytes.toStdString());
    } catch (const std::system_error& error) {
        throw PublishError(QString::fromLocal8Bit(error.what()));
    }
}

int keygen(const QString& folder, QTextStream& out) {
    const QByteArray publicKey = WriteSigningKeyPair(folder);
    out << "private key: " << QDir(folder).filePath(kPrivateKeyFileName)
        << " (keep it off the update server and out of source control)\n"
        << "public key:  " << QDir(folder).filePath(kPublicKeyFileName) << "\n"
        << "build the updater with:\n"
        << "  scripts/build.sh -DDORMIVO_UPDATE_PUBLIC_KEY=" << PublicKeyText(publicKey) << "\n";
    return 0;
}

int sign(const SignOptions& options, QTextStream& out, const QDateTime& now) {
    // This is refused before anything is read or written, because an output folder inside the
    // release folder would be listed among the release files on a later run.
    if (isSameOrBelow(options.outFolder, options.releaseFolder))
        throw PublishError(QStringLiteral("the output folder %1 lies in the release folder")
                               .arg(options.outFolder));
    const QByteArray privateKey = ReadSigningKey(options.keyPath);
    std::vector<ReleaseFile> files = ListReleaseFiles(options.releaseFolder);

    const QString manifestPath = QDir(options.outFolder).filePath(kManifestPageName);
    const qint64 serial = options.serial.value_or(now.toSecsSinceEpoch());
    // A client that took the earlier manifest refuses a lower serial for good.
    const qint64 published =
        ParseManifestSerial(
            SettingsFile(manifestPath).readText(kManifestTermsSection, kManifestSerialKey, {}))
            .value_or(0);
    // Only a lower serial fails; an equal one passes, and a published serial that cannot be read
    // counts as 0. Example: --serial 5 against a published 7 throws, while --serial 7 goes on.
    if (serial < published)
        throw PublishError(QStringLiteral("serial %1 is lower than %2, already published in %3; "
                                          "clients that took that one would refuse this one")
                               .arg(serial)
                               .arg(published)
                               .arg(manifestPath));
    // Whole seconds, as the manifest writes it.
    const QDateTime expires =
        QDateTime::fromSecsSinceEpoch(now.toSecsSinceEpoch(), Qt::UTC).addDays(options.expiryDays);

    // The copy must come before the times. CopyReleaseFiles fills each file's digest, which
    // AssignPublishTimes compares with the previous manifest, and that manifest is still the old
    // one here because it is overwritten only further down.
    CopyReleaseFiles(files, options.outFolder);
    AssignPublishTimes(files, manifestPath, now);
    const QByteArray manifest = ReleaseManifestBytes(files, serial, expires);
    const QByteArray signature = SignEd25519(privateKey, manifest);
    if (!VerifyEd25519(Ed25519PublicKeyOf(privateKey), manifest, signature))
        throw PublishError(QStringLiteral("the signature made does not verify"));

    // Checked as the updater reads it before it is published, and the
    // signature written last, so the folder never holds a signed manifest
    // that the updater would take differently.
    const QString unsignedCheck = manifestPath + QStringLiteral(".check");
    writeFile(unsignedCheck, manifest);
    try {
        CheckManifestReadsBack(unsignedCheck, files, serial, expires);
    } catch (const PublishError&) {
        // The check file is removed on failure as well as on success, so it is not left beside the
        // published pages.
        QFile::remove(unsignedCheck);
        throw;
    }
    QFile::remove(unsignedCheck);
    writeFile(QDir(options.outFolder).filePath(kDateStampPageName), DateStampBytes(now));
    writeFile(manifestPath, manifest);
    writeFile(QDir(options.outFolder).filePath(kManifestSignatureName),
              SignatureFileText(signature));

    out << "signed " << files.size() << " files, serial " << serial << ", expires "
        << ManifestExpiryText(expires) << "\n"
        << "public key " << PublicKeyText(Ed25519PublicKeyOf(privateKey)) << "\n"
        << "copy the files of " << options.outFolder << " to " << kUpdateServerFolder
        << " on the update server, " << kManifestPageName << " and " << kManifestSignatureName
        << " last\n";
    return 0;
}

}  // namespace

int RunPublishCommand(const QStringList& arguments, QTextStream& out, QTextStream& err,
                      const QDateTime& now) {
    try {
        // keygen takes exactly one folder. Any other count, an empty list or an unknown command
        // falls through to the usage text with status 2.
        if (arguments.size() == 2 && arguments[0] == "keygen") return keygen(arguments[1], out);
        if (!arguments.isEmpty() && arguments[0] == "sign") {
            const std::optional<SignOptions> options = parseSignOptions(arguments.mid(1));
            if (options) return sign(*options, out, now);
        }
    } catch (const PublishError& error) {
        err << "novaroll-publish: " << error.message() << "\n";
        return 1;
    } catch (const Ed25519Error& error) {
        err << "novaroll-publish: " << error.what() << "\n";
        return 1;
    }
    err << kUsage;
    return 2;
}
