#pragma once

#include <QByteArray>
#include <QString>

// The two requests of a download, each sent in one write, byte for byte as
// the update server has always received them. host is the address's host
// text as given (with its port, if any); path is without its leading "/".
QByteArray HeadRequest(const QString& path, const QString& host);
// Asks for every byte from offset on: the range is open-ended.
QByteArray RangedGetRequest(const QString& path, const QString& host, qint64 offset);

// A host or path with a control character in it would break the request's
// lines apart, so such an address is not asked for at all.
bool FitsInRequestLine(const QString& text);
