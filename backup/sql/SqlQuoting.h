#pragma once

#include <QString>

// Texts put into a SQL statement, quoted for their place so that no quote
// inside them can end the text early and change what the statement does.

// 'text' with every ' doubled.
QString SqlStringLiteral(const QString& text);

// "name" with every " doubled.
QString SqlQuotedIdentifier(const QString& name);
