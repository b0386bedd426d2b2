/*
 * Finds and deletes files that match mkstemp's naming, a dot, a name, a dot and six letters or
 * digits. One function sweeps a whole folder, sparing the listed names. The other deletes only the
 * temporaries of one installed file.
 */
#include "Leftovers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// mkstemp's six letters and digits after the name.
const QRegularExpression kTemporary(QStringLiteral("^\\.(.+)\\.[A-Za-z0-9]{6}$"));

void removeFile(const QFileInfo& file) {
    // A folder or link of that name is not ours to remove.
    if (file.isFile() && !file.isSymLink()) QFile::remove(file.filePath());
}

}  // namespace

// ".app.exe.a1B2c3" captures "app.exe", so it belongs to "app.exe"; ".app.exe" alone has no
// six-character tail and does not match.
bool IsTemporaryFileOf(const QString& fileName, const QString& name) {
    const QRegularExpressionMatch match = kTemporary.match(fileName);
    return match.hasMatch() && match.captured(1) == name;
}

void RemoveLeftoverTemporaries(const QString& folder, const QStringList& keptNames) {
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (kTemporary.match(entry.fileName()).hasMatch() && !keptNames.contains(entry.fileName()))
            removeFile(entry);
}

void RemoveLeftoverTemporariesOf(const QString& installedPath) {
    const QFileInfo installed(installedPath);
    // The ".*" filter and QDir::Hidden are both needed: every temporary name starts with a dot,
    // which makes it hidden on Unix.
    const QFileInfoList entries = installed.dir().entryInfoList(
        {QStringLiteral(".*")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries)
        if (IsTemporaryFileOf(entry.fileName(), installed.fileName())) removeFile(entry);
}
