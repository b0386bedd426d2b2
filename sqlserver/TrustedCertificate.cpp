/*
 * Keeps the trusted server certificate as SqlServerCert.pem in the settings file's folder:
 * locating it, reporting it only when present, and saving PEM bytes over it.
 */
#include "TrustedCertificate.h"

#include <QFileInfo>
#include <system_error>

#include "FileReplace.h"

QString TrustedCertificatePath(const QString& settingsPath) {
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/SqlServerCert.pem");
}

QString ExistingTrustFile(const QString& settingsPath) {
    const QString path = TrustedCertificatePath(settingsPath);
    return QFileInfo::exists(path) ? path : QString();
}

Outcome TrustCertificate(const QString& settingsPath, const QByteArray& pem) {
    const QString path = TrustedCertificatePath(settingsPath);
    // Replaces the file with mode 0644; a system_error becomes a Failure naming the path and the
    // system's message instead of propagating.
    try {
        replaceFileWith(path.toStdString(), std::string_view(pem.constData(), pem.size()),
                        ReplaceModes{0644});
        return {};
    } catch (const std::system_error& error) {
        return Failure(QString::fromUtf16(u"无法保存证书文件 %1（%2）")
                           .arg(path, QString::fromLocal8Bit(error.what())));
    }
}
