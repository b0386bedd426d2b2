#pragma once

#include <QString>

#include "HostAndPort.h"

// Splitting an update address "http[s]://host[:port]/path" into the parts the
// two requests need.

// "https" when the address begins with "https://" (any case), else "http":
// an address without a scheme is a plain one.
QString GetUrlScheme(const QString& url);
// The text between "http://" or "https://" (any case, optional) and the first "/". It keeps
// a port written in the address, because the Host line carries what the
// address gave.
QString GetUrlHost(const QString& url);
// The text after the first "/" that follows the host, without that "/".
QString GetUrlPath(const QString& url);
