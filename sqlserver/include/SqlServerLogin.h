#pragma once

#include <QString>

#include "LoginEncryption.h"

// The login to a SQL Server as the connection settings hold it, passed around
// whole: every connection of the tools is opened from one of these, so an
// option of the connection is added here and reaches every one of them.
struct SqlServerLogin {
    // The data source: "host", "host\instance" or "host,port".
    QString DBServer;
    QString DBUser;
    // In clear here; enciphered in MySet.ini.
    QString DBPassword;
    LoginEncryption encryption = LoginEncryption::Request;
    // The PEM file of the certificates trusted for this server (the one an
    // administrator trusted, or an office's own authority); empty: none, and
    // only the system's store counts.
    QString trustFile;

    bool operator==(const SqlServerLogin&) const = default;
};
