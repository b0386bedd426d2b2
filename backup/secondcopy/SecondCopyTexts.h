#pragma once

#include <QString>

#include "SecondCopyTarget.h"

// The sentences every kind of target says alike, so a user (and the log
// reader) meets one wording whichever target the copy went to.

// The copy was stopped by its cancel.
QString CancelledText();

// The target's disk is full: "第二份备份位置 TARGET 磁盘已满".
QString DiskFullText(const SecondCopyTarget& target);
