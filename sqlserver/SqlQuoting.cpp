/*
 * Builds SQL string literals and quoted identifiers by doubling each embedded quote.
 */
#include "SqlQuoting.h"

namespace {
QString quoted(const QString& text, QChar quote) {
    QString doubled = text;
    // Example: O'Brien gives 'O''Brien'.
    doubled.replace(quote, QString(2, quote));
    return quote + doubled + quote;
}
}  // namespace

QString SqlStringLiteral(const QString& text) {
    return 'N' + quoted(text, '\'');
}

QString SqlQuotedIdentifier(const QString& name) {
    return quoted(name, '"');
}
