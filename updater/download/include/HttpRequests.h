#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The header lines of a download's two requests, in the order they are sent
// after the request line: Host first, as HTTP/1.1 asks. host is the address's host text as given (with its
// port, if any).
QList<QByteArray> HeadRequestHeaders(const QString& host);
// Asks for every byte from offset on: the range is open-ended. With an
// ifRange validator the server sends the range only while the file is still
// that version, and the whole file otherwise.
QList<QByteArray> RangedGetRequestHeaders(const QString& host, qint64 offset,
                                          const QByteArray& ifRange = {});

// The UTF-8 bytes of a path with every byte outside the unreserved characters
// and "/" written as %XX, so a name in any script reaches a strict server
// as the name it has there.
QByteArray PercentEncodedPath(const QString& path);

// A host or path with a control character in it would break the request's
// lines apart, so such an address is not asked for at all.
bool FitsInRequestLine(const QString& text);
