/*
 * Gives the title text and makes it the application's name.
 */
#include "ApplicationTitle.h"

#include <QGuiApplication>

QString SetvantaTitle() {
    return QString::fromUtf16(u"数据库连接设置");
}

void setApplicationTitle() {
    QGuiApplication::setApplicationName(SetvantaTitle());
}
