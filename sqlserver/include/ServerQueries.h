#pragma once

#include <QString>

// Questions every client of the server may ask, each one row with one column
// named as the function says.

// The server's version as text in a column named ProductVersion ("8.00.2039"
// for 2000). The value is cast to text: left as it is, it comes as a variant
// that not every driver can read.
QString ProductVersionQuery();

// The server's collation, in a column named Collation.
QString CollationQuery();

// 1 when the login may use the database, 0 when it may not, NULL when there is
// no such database; in a column named DatabaseAccess.
QString DatabaseAccessQuery(const QString& database);
