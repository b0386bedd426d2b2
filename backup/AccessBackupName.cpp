#include "AccessBackupName.h"

QString AccessBackupFileName(const QString& folder, const QDateTime& now) {
    return folder + QStringLiteral("/QV_Lodvik(") + now.toString(QStringLiteral("yyMMddHHmmss")) +
           QStringLiteral(").dat");
}
