#pragma once

#include <QString>

#include "Outcome.h"

// FreeTDS's ODBC driver checks a server's certificate only for a server named
// by a section of freetds.conf: its connection string takes "Encryption" but
// no CA file nor name check (measured with Debian's FreeTDS 1.3). So a
// connection that must check the certificate is named by a section of a
// freetds.conf of this process's own, in a private folder, which FREETDSCONF
// points at from the first such connection on. The CA file a section names
// is a copy made for it, so the driver checks exactly what was read at that
// moment, whatever happens to the trusted file meanwhile.

// The lines of one section: the server, its port, TDS 7.1, encryption
// required, the CA file ("system" for the system's store) and the name check.
QString DriverTrustSectionText(const QString& section, const QString& host, quint16 port,
                               const QString& caFile);

// A host the section can hold as it is: letters, digits and ".-_:" only.
bool HostFitsDriverSection(const QString& host);

// The name of a section for the server at host and port checked against the
// certificates of trustFile (empty: the system's store), written to this
// process's freetds.conf if it is not there yet; or why the file could not be
// written or trustFile read.
Result<QString> DriverTrustSection(const QString& host, quint16 port,
                                   const QString& trustFile);
