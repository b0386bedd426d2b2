#pragma once

#include <QString>

// Where a data source points, and whether anything there takes a connection:
// asked of the network itself, apart from the database driver, so that a
// failed login can be told apart as a name that does not resolve, a port where
// nothing listens, or a machine that does not answer.

// A data source as the user types it: "host", "host,port" or "host\instance".
struct DataSourceAddress {
    QString host;
    // The port a client connects to; 0 when the data source names an
    // instance, whose port only the server's browser service knows, or gives
    // a port that is not a number from 1 to 65535.
    quint16 port = 1433;
    QString instance;
};

// The default port 1433 unless the text gives one after a comma.
DataSourceAddress ParseDataSource(const QString& server);

enum class ServerReach {
    NameNotFound,  // the host name does not resolve
    Refused,       // every address refused the connection: nothing listens there
    NoAnswer,      // no address took or refused the connection within the bound
    Listening,     // an address took the connection
    NotTried,      // the name resolves, but no port is known to try
};

// Resolves the host and tries a connection to each of its addresses for at
// most timeoutMs in all, closing it at once when it is made.
ServerReach ProbeServer(const DataSourceAddress& address, int timeoutMs);
