#pragma once

#include <sys/socket.h>

#include <QDeadlineTimer>
#include <QList>
#include <QString>

// Where a data source points, and whether anything there takes a connection:
// asked of the network itself, apart from the database driver, so that a
// failed login can be told apart as a name that does not resolve, a port where
// nothing listens, or a machine that does not answer. Every wait here ends by
// the deadline it is given, the name look-up's included.

// A data source as the user types it: "host", "host,port" or "host\instance".
struct DataSourceAddress {
    QString host;
    // The port a client connects to; 0 when the data source names an
    // instance, whose port only the server's browser service knows, or gives
    // a port that is not a number from 1 to 65535.
    quint16 port = 1433;
    QString instance;
    // The text after the comma, as typed; empty without a comma.
    QString portText;
    // A comma was typed and what follows it is no port number.
    bool portNotNumber = false;
};

// The default port 1433 unless the text gives one after a comma.
DataSourceAddress ParseDataSource(const QString& server);

// One address a name resolved to.
struct ResolvedAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

struct NameLookup {
    enum Result {
        Found,
        NotFound,  // the resolver says the name does not exist (or is empty)
        Silent,    // the resolver gave no answer by the deadline
    };
    Result result = NotFound;
    QList<ResolvedAddress> addresses;
};

// Resolves host. The system's resolver has bounds of its own that may be far
// longer (attempts times time-out per name server), so it runs on a thread of
// its own that is left to end by itself when the deadline passes first.
NameLookup LookUpName(const QString& host, const QDeadlineTimer& deadline);

// The same address with another port (TCP or UDP alike).
ResolvedAddress WithPort(ResolvedAddress address, quint16 port);

enum class ServerReach {
    Refused,    // every address refused the connection: nothing listens there
    NoAnswer,   // no address took or refused the connection by the deadline
    Listening,  // an address took the connection
};

// Tries a TCP connection to port at each address by the deadline, closing it
// at once when it is made.
ServerReach ProbeServer(const QList<ResolvedAddress>& addresses, quint16 port,
                        const QDeadlineTimer& deadline);

// The first TCP connection made to port at one of the addresses by the
// deadline, as a non-blocking socket the caller closes; -1 for none.
int ConnectToServer(const QList<ResolvedAddress>& addresses, quint16 port,
                    const QDeadlineTimer& deadline);
