#pragma once

#include <QString>
#include <optional>

// What a SQL Server says while a statement runs (its progress messages) and
// of itself (its version), read apart from any connection.

// The number of the message a server sends WITH STATS each time about n
// percent more is done.
inline constexpr int kPercentProcessedMessage = 3211;

// The percentage a server message reports: for message 3211, the first whole
// number in its text, from 0 to 100. The words around it are never read: a
// Chinese server says "已处理百分之 40。" where an English one says "40
// percent processed.". Any other message, or one without such a number,
// reports none.
std::optional<int> ProgressPercent(int messageNumber, const QString& text);

// Whether a message is progress at all, to keep it out of a failure's
// reason: message 3211 whatever its words, or a text holding exactly one
// whole number from 0 to 100 next to the word for percent ("100 percent
// restored.", "百分之 7 已处理。"), as older and localised servers word it
// under numbers of their own.
bool IsServerProgress(int messageNumber, const QString& text);

// The major version from SERVERPROPERTY('ProductVersion'): the number before
// the first dot ("8.00.2039" is 8, "16.0.1000.6" is 16); 0 when the text holds
// none, which counts as the oldest server.
int ServerMajorVersion(const QString& productVersion);
