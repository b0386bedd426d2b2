/*
 * Writes a section of a freetds.conf private to the process for each server whose certificate must
 * be checked, and returns the section's name for the connection to use. Sections are named by a
 * hash of host, port and trusted certificate bytes. They are kept in one process-wide DriverConfig
 * under its mutex, and the whole file is rewritten from all of them whenever one is added.
 */
#include "DriverTrustSection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <mutex>
#include <system_error>

#include "FileReplace.h"

QString DriverTrustSectionText(const QString& section, const QString& host, quint16 port,
                               const QString& caFile) {
    return QStringLiteral(
               "[%1]\n"
               "\thost = %2\n"
               "\tport = %3\n"
               "\ttds version = 7.1\n"
               "\tencryption = require\n"
               "\tca file = %4\n"
               "\tcheck certificate hostname = yes\n")
        .arg(section, host, QString::number(port), caFile);
}

bool HostFitsDriverSection(const QString& host) {
    // Anchored at both ends, so the whole host must fit and an empty host fails.
    static const QRegularExpression fits(QStringLiteral("^[A-Za-z0-9._:-]+$"));
    return fits.match(host).hasMatch();
}

namespace {

// The sections written so far; they stay for the life of the process, as a
// connection may be opened from any of them at any time.
struct DriverConfig {
    std::mutex lock;
    // Makes a fresh folder under the system temp path; QTemporaryDir removes it and its contents
    // when the static object is destroyed at exit.
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/dormivo-tds-XXXXXX")};
    QMap<QString, QString> sections;  // name → text
};

DriverConfig& Config() {
    static DriverConfig config;
    return config;
}

void WriteWhole(const QString& path, const QByteArray& bytes) {
    replaceFileWith(path.toStdString(), std::string_view(bytes.constData(), bytes.size()),
                    ReplaceModes{0600});
}

}  // namespace

Result<QString> DriverTrustSection(const QString& host, quint16 port,
                                   const QString& trustFile) {
    QByteArray trusted;
    if (!trustFile.isEmpty()) {
        QFile file(trustFile);
        if (!file.open(QIODevice::ReadOnly))
            return Failure(QString::fromUtf16(u"无法读取已信任的证书文件 %1（%2）")
                               .arg(trustFile, file.errorString()));
        trusted = file.readAll();
    }
    QCryptographicHash key(QCryptographicHash::Sha256);
    // The same host in any letter case, port and certificate bytes give the same name, so a
    // repeated call reuses the section. A trusted file whose contents changed gets a new section
    // and a new CA copy.
    key.addData(host.toLower().toUtf8() + '\n' + QByteArray::number(port) + '\n' + trusted);
    // Uses sixteen hex digits of the SHA-256, that is, its first 8 bytes.
    const QString name = QStringLiteral("dormivo_") + key.result().toHex().left(16);

    DriverConfig& config = Config();
    const std::lock_guard<std::mutex> hold(config.lock);
    if (config.sections.contains(name)) return name;
    if (!config.folder.isValid()) return Failure(config.folder.errorString());
    try {
        QString caFile = QStringLiteral("system");
        if (!trustFile.isEmpty()) {
            caFile = config.folder.filePath(name + QStringLiteral(".pem"));
            WriteWhole(caFile, trusted);
        }
        config.sections.insert(name, DriverTrustSectionText(name, host, port, caFile));
        QString text;
        // QMap iterates in key order, so the file lists every section so far, sorted by name.
        for (const QString& section : config.sections) text += section;
        const QString path = config.folder.filePath(QStringLiteral("freetds.conf"));
        WriteWhole(path, text.toUtf8());
        // Set once, before the first connection that needs it; the driver
        // reads the file at every login, so later sections are found too.
        static std::once_flag pointed;
        std::call_once(pointed,
                       [&] { ::setenv("FREETDSCONF", path.toLocal8Bit().constData(), 1); });
    } catch (const std::system_error& error) {
        // Forgotten again so that a later call writes it anew rather than returning the name at
        // once.
        config.sections.remove(name);
        return Failure(QString::fromLocal8Bit(error.what()));
    }
    return name;
}
