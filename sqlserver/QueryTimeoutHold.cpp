/*
 * Turns the outcome of setting a statement's time-out into words saying why it does not hold as
 * asked, or an empty string when the driver accepted it and kept it or it could not be read back.
 */
#include "QueryTimeoutHold.h"

QString QueryTimeoutNotHeldText(int askedSeconds, bool accepted,
                                std::optional<unsigned long long> readBack,
                                const QString& driverWords) {
    if (!accepted) {
        const QString words =
            driverWords.isEmpty() ? QString() : QStringLiteral("（%1）").arg(driverWords);
        return QStringLiteral("ODBC 驱动不接受 %1 秒的语句时限%2，服务器不回应时该语句不会自动取消")
            .arg(askedSeconds)
            .arg(words);
    }
    // An unreadable value counts as held; e.g. asked 15 and read back 30 gives the last text.
    if (!readBack || *readBack == static_cast<unsigned long long>(askedSeconds)) return {};
    if (*readBack == 0)
        return QStringLiteral(
                   "ODBC 驱动把 %1 秒的语句时限改成了不限时，服务器不回应时该语句不会自动取消")
            .arg(askedSeconds);
    return QStringLiteral("ODBC 驱动把 %1 秒的语句时限改成了 %2 秒")
        .arg(askedSeconds)
        .arg(*readBack);
}
