#pragma once

#include <QByteArray>
#include <QString>

// MySet.ini and the restore log are GB18030 bytes, so files written by the
// Windows tools (GB2312/GBK) read the same here; in memory texts are Unicode.
QByteArray toGb18030(const QString& text);
QString fromGb18030(const QByteArray& bytes);
