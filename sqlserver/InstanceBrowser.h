#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QString>
#include <QStringList>

#include "ServerReach.h"

// The port of a named instance ("host\SQLEXPRESS"), asked of the server's
// browser service on UDP 1434 the way every client asks it: one datagram
// asking for all instances, one datagram listing them. Asked by the tool
// itself rather than left to the driver, so that a silent browser and an
// instance the browser does not know are told apart, and the wait is bound.

// The browser's port, where a firewall must let the question through.
inline constexpr quint16 kServerBrowserPort = 1434;

struct InstanceLookup {
    enum Result {
        Port,        // the instance listens on TCP at port
        Silent,      // the browser answered nothing by the deadline (or was unreachable)
        NotListed,   // the browser answered without the instance
        WithoutTcp,  // the instance is listed, but takes no TCP connections
    };
    Result result = Silent;
    quint16 port = 0;
    // The instances the browser named, for NotListed.
    QStringList instances;
};

// What the browser's answer (the whole datagram, with its 3-byte head) says
// of the instance; any letter case matches, as on the server.
InstanceLookup InstanceInBrowserAnswer(const QByteArray& answer, const QString& instance);

// Asks the browser at each address (browserPort is kServerBrowserPort but for
// tests) by the deadline, repeating the question now and then, as a datagram
// may be lost.
InstanceLookup AskServerBrowser(const QList<ResolvedAddress>& addresses, const QString& instance,
                                const QDeadlineTimer& deadline,
                                quint16 browserPort = kServerBrowserPort);
