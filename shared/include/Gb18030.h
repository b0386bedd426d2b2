#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

// MySet.ini and the restore log are GB18030 bytes, so files written by the
// Windows tools (GB2312/GBK) read the same here; in memory texts are Unicode.
QByteArray toGb18030(const QString& text);
QString fromGb18030(const QByteArray& bytes);
// A decoder to use over many pieces, such as each line of a file; with
// Stateless, bytes that end a piece mid-character decode as U+FFFD.
QStringDecoder gb18030Decoder(QStringConverter::Flags flags = QStringConverter::Flag::Default);
