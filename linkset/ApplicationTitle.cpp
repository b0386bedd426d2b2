/*
 * Sets the application name Qt reports to the window's own title.
 */
#include "ApplicationTitle.h"

#include <QGuiApplication>

void setApplicationTitle() {
    QGuiApplication::setApplicationName(QString::fromUtf16(u"数据库连接设置"));
}
