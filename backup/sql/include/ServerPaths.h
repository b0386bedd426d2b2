#pragma once

#include <QString>

// Paths as the SQL Server machine sees them: a Windows server's "D:\bak" or
// "\\srv\share", or a Linux server's "/var/opt/mssql/bak". They are kept as
// the user typed them; both "\" and "/" count as separators.

// The folder with a separator at its end: none is added when it already ends
// in one, and an added one follows the style the folder uses ("/" for a path
// written with "/" only, "\" otherwise).
QString WithTrailingSeparator(const QString& folder);

// Everything up to and including the last "\", "/" or ":"; empty when the
// path has none of them.
QString FolderPart(const QString& path);

// Everything after the last "\", "/" or ":"; the whole path when it has none.
QString FileNamePart(const QString& path);

// A "\\server\share" folder, which the server reaches over the network.
bool IsUncPath(const QString& path);
