#pragma once

#include <QByteArray>

#include "PageFetch.h"

// A page's body, or in its place why it did not come, so a fetch that failed
// shows its reason where the body was expected.
inline QByteArray BodyOrReason(const PageAnswer& answer) {
    return answer.ok() ? answer.value()
                       : QByteArray("no page: ") + answer.outcome().logReason().toUtf8();
}
