#pragma once

#include <QString>
#include <optional>

#include "ServerMessages.h"

// What the tool makes of a SQL Server's progress while it backs up, restores
// or verifies, apart from any connection or window.

// WITH CHECKSUM on BACKUP and RESTORE VERIFYONLY exists from version 9 on; an
// older server refuses it as a syntax error.
bool ServerKnowsChecksum(int majorVersion);

// The backup gauge while the statement runs: from its step before the
// statement (20) to the one after it (30), in proportion to the percentage.
int BackupGaugeWhileRunning(int percent);

// "备份进行中... 40%" and "还原进行中... 40%".
QString BackupRunningText(int percent);
QString RestoreRunningText(int percent);
