#pragma once

#include <QByteArray>

#include "StoredPassword.h"
#include "TdsStandIn.h"

// MySet.ini of a program folder whose window opens on the SQL Server page and
// logs in to the stand-in with its user and stored password; more (whole
// lines, each ending in CR LF) follows.
inline QByteArray StandInSettings(const TdsStandIn& server, const QByteArray& more = {}) {
    return "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=" + server.dataSource().toLatin1() +
           "\r\nQV_UN=" + server.user().toLatin1() +
           "\r\nQV_PW=" + EncryptPasswordForStorage(server.password()).toLatin1() + "\r\n" + more;
}
