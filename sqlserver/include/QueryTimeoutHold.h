#pragma once

#include <QString>
#include <optional>

// Whether the time-out a statement asked its driver for is the one the
// driver keeps. A driver may refuse SQL_ATTR_QUERY_TIMEOUT, or take it and
// keep another value (SQL_SUCCESS_WITH_INFO, SQLSTATE 01S02 "option value
// changed"); the statement's silence bound then does not apply as asked.
//
// askedSeconds: the value set. accepted: the set call succeeded (with or
// without information); driverWords: its diagnostic records as
// FailureReason gives them, for a refusal. readBack: the value the driver
// gives back for the attribute, nothing when it would not say.
//
// Empty when the bound holds: accepted, and read back as asked or not read
// back at all (nothing then says otherwise). Otherwise why not, in Chinese,
// for the failure text of a statement that ran without it.
QString QueryTimeoutNotHeldText(int askedSeconds, bool accepted,
                                std::optional<unsigned long long> readBack,
                                const QString& driverWords = {});
