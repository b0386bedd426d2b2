/*
 * Splits and joins backup paths as the server gives them, accepting either slash as a separator,
 * and also a colon when splitting.
 */
#include "ServerPaths.h"

namespace {
qsizetype lastSeparator(const QString& path) {
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == '\\' || path[i] == '/' || path[i] == ':') return i;
    return -1;
}
}  // namespace

QString WithTrailingSeparator(const QString& folder) {
    if (folder.endsWith('\\') || folder.endsWith('/')) return folder;
    // A forward slash is added only when the folder has forward slashes and no backslash. So
    // "/var/opt" gives "/var/opt/", while "D:\Bak" and an empty folder get a backslash.
    const bool posixStyle = folder.contains('/') && !folder.contains('\\');
    return folder + (posixStyle ? '/' : '\\');
}

QString FolderPart(const QString& path) {
    // With no separator, -1 + 1 = 0: the folder part is empty and the whole path is the file name.
    // "C:x.bak" splits at the colon.
    return path.left(lastSeparator(path) + 1);
}

QString FileNamePart(const QString& path) {
    return path.mid(lastSeparator(path) + 1);
}

bool IsUncPath(const QString& path) {
    return path.startsWith(QStringLiteral("\\\\"));
}
