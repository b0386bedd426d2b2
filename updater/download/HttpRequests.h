#pragma once

#include <QByteArray>
#include <QString>

// The two requests of a download, each sent in one write. host is the
// address's host text as given (with its port, if any); path is without its
// leading "/" and goes into the request line percent-encoded.
QByteArray HeadRequest(const QString& path, const QString& host);
// Asks for every byte from offset on: the range is open-ended. With an
// ifRange validator the server sends the range only while the file is still
// that version, and the whole file otherwise.
QByteArray RangedGetRequest(const QString& path, const QString& host, qint64 offset,
                            const QByteArray& ifRange = {});

// The UTF-8 bytes of a path with every byte outside the unreserved characters
// and "/" written as %XX, so a name in any script reaches a strict server
// as the name it has there.
QByteArray PercentEncodedPath(const QString& path);

// A host or path with a control character in it would break the request's
// lines apart, so such an address is not asked for at all.
bool FitsInRequestLine(const QString& text);
