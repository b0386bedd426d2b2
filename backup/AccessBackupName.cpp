/*
 * Builds the names of an Access backup in its folder and of a safety copy beside the data file,
 * both stamped with the given time to the second.
 */
#include "AccessBackupName.h"

#include <QFileInfo>

QString AccessBackupFileName(const QString& folder, const QDateTime& now) {
    return folder + QStringLiteral("/QV_Lodvik(") + now.toString(QStringLiteral("yyMMddHHmmss")) +
           QStringLiteral(").dat");
}

QString AccessSafetyCopyName(const QString& dataFile, const QDateTime& now) {
    return QFileInfo(dataFile).path() + QStringLiteral("/QV_Lodvik(还原前") +
           now.toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(").dat");
}
