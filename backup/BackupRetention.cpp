#include "BackupRetention.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "StartupRules.h"

namespace {
const QRegularExpression& NamePattern(BackupKind kind) {
    static const QString database = QRegularExpression::escape(QString::fromUtf16(kDatabaseName));
    static const QRegularExpression sqlServer(
        QRegularExpression::anchoredPattern(database + QStringLiteral("\\(([0-9]{10})\\)\\.bak")));
    static const QRegularExpression access(
        QRegularExpression::anchoredPattern(database + QStringLiteral("\\(([0-9]{12})\\)\\.dat")));
    return kind == BackupKind::SqlServer ? sqlServer : access;
}
}  // namespace

bool IsOwnBackupName(const QString& fileName, BackupKind kind) {
    return NamePattern(kind).match(fileName).hasMatch();
}

QStringList BackupsBeyondNewest(const QStringList& fileNames, BackupKind kind, int keep) {
    if (keep < 1) return {};
    QStringList own;
    for (const QString& name : fileNames)
        if (IsOwnBackupName(name, kind)) own << name;
    // Same prefix and length, so the names sort as their stamps do.
    std::sort(own.begin(), own.end());
    own.removeDuplicates();
    if (own.size() <= keep) return {};
    return own.mid(0, own.size() - keep);
}

QStringList DeleteBackupsBeyondNewest(const QString& folder, BackupKind kind, int keep) {
    const QDir dir(folder);
    // Files only: a folder that happens to carry a backup's name stays.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    const QStringList doomed = BackupsBeyondNewest(names, kind, keep);
    for (const QString& name : doomed) {
        QFile file(dir.filePath(name));
        if (!file.remove())
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
    return doomed;
}
