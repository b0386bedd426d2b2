#pragma once

#include <QString>
#include <system_error>

// The system's own words for an errno value, as the Access copies and their
// restore name a failed call.
inline QString SystemWords(int error) {
    return QString::fromLocal8Bit(std::generic_category().message(error));
}
