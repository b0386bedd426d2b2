/*
 * Checks a second copy's file name and builds its hidden temporary name and its full path in the
 * target folder.
 */
#include "CopyNames.h"

#include "TextRules.h"

Outcome CheckCopyName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains('/') || hasControlCharacter(QStringView(name)))
        return Failure(QStringLiteral("第二份备份的文件名 “%1” 不能用作文件名").arg(name));
    return {};
}

QString UploadingName(const QString& name) {
    return QLatin1Char('.') + name + QLatin1String(".uploading");
}

QString FileInFolder(const QString& folder, const QString& name) {
    // A folder of "/" gives "/name", not "//name".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}
