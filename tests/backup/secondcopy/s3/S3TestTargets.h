#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "S3Server.h"
#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"

// A mebibyte, the unit S3's parts are counted in.
inline constexpr qint64 kMiB = qint64(1) << 20;

// The bucket every S3 test puts its copies in.
inline const QString kTestBucket = QStringLiteral("dormivo-copies");

// The target as DBBak/SecondCopy, SecondCopyEndpoint and SecondCopyRegion
// give it: bucket and key prefix at the test service's endpoint.
inline SecondCopyTarget S3TargetAt(const QString& endpoint, const QString& bucket = kTestBucket,
                                   const QString& prefix = QStringLiteral("nightly")) {
    const Result<SecondCopyTarget> target =
        ParseSecondCopyTarget(QStringLiteral("s3://%1/%2").arg(bucket, prefix), endpoint,
                              QString::fromLatin1(S3Server::kRegion));
    EXPECT_TRUE(target.ok()) << target.reason().toStdString();
    return target.ok() ? target.value() : SecondCopyTarget{};
}

// The service's key pair, and bounds short enough for a test to wait out.
inline SecondCopyAccess S3AccessWith(
    const QString& keyId = QString::fromLatin1(S3Server::kAccessKeyId),
    const QString& secret = QString::fromLatin1(S3Server::kSecretAccessKey)) {
    SecondCopyAccess access;
    access.s3AccessKeyId = keyId;
    access.s3SecretAccessKey = secret;
    access.connectSeconds = 5;
    access.silenceSeconds = 5;
    return access;
}
