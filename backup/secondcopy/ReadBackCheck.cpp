/*
 * Checks that a copy's read-back digest matches the one sent and, when given, the proven SHA-256.
 * If not, it builds a Chinese failure that gives the read-back size and hash, and the value it
 * differed from.
 */
#include "ReadBackCheck.h"

Outcome CheckReadBack(const FileDigest& readBack, const FileDigest& sent,
                      const QByteArray& expectedSha256, const QString& location) {
    const bool sameAsSent = readBack == sent;
    const bool sameAsProven = expectedSha256.isEmpty() || readBack.sha256 == expectedSha256;
    if (sameAsSent && sameAsProven) return {};
    // A read-back equal to what was sent can only differ from expectedSha256, so that hash is
    // named; otherwise the sent size and hash are named.
    const QString other =
        sameAsSent
            ? QStringLiteral("原备份的校验值 %1").arg(QString::fromLatin1(expectedSha256.toHex()))
            : QStringLiteral("发送的 %1 字节（SHA-256 %2）")
                  .arg(sent.size)
                  .arg(QString::fromLatin1(sent.sha256.toHex()));
    return Failure(
        QStringLiteral(
            "第二份备份读回与原备份不一致，已删除 %1（读回 %2 字节，SHA-256 %3，不同于%4）")
            .arg(location)
            .arg(readBack.size)
            .arg(QString::fromLatin1(readBack.sha256.toHex()), other));
}
