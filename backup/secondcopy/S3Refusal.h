#pragma once

#include <QByteArray>
#include <QString>

#include "SecondCopyTarget.h"

// Why the S3 service refused a request, in Chinese, with its own error code:
// the credentials, a missing bucket, no permission, no space, or any other
// refusal with its HTTP status. body is the answer's XML error, when it sent one.
QString S3RefusalReason(const SecondCopyTarget& target, long httpStatus, const QByteArray& body);
