#pragma once

#include <QString>

// Texts put into a SQL statement, quoted for their place so that no quote
// inside them can end the text early and change what the statement does.

// N'text' with every ' doubled. A literal without N would reach the server in
// the code page of the database's collation, which turns a Chinese path or
// logical name into "?" on a Latin server; a Unicode literal keeps it whole.
QString SqlStringLiteral(const QString& text);

// "name" with every " doubled.
QString SqlQuotedIdentifier(const QString& name);
