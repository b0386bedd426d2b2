/*
 * Returns the shared cancel and full-disk sentences, the latter naming target.text.
 */
#include "SecondCopyTexts.h"

QString CancelledText() {
    return QStringLiteral("第二份备份已取消");
}

QString DiskFullText(const SecondCopyTarget& target) {
    return QStringLiteral("第二份备份位置 %1 磁盘已满").arg(target.text);
}
