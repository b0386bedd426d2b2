/*
 * Collects what one update run did and turns it into a one-line status and a block of log lines.
 * Files are recorded through add in the order given. The manifest, date-stamp, not-fetched and
 * stopped fields, when set, add their own lines. summaryText builds the status; logText ends with
 * it. AppendUpdateLog writes the block as GB18030 to log/update.log under the program folder.
 */
#include "UpdateReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cerrno>

#include "Gb18030.h"
#include "SystemErrorText.h"

namespace {

const QString kSeeLog = QStringLiteral(u"：详见 log/update.log");

// The word after a file's name in the log. The trailing empty return covers any value outside the
// four cases.
QString resultText(UpdateReport::Result result) {
    switch (result) {
        case UpdateReport::Result::Installed:
            return QStringLiteral(u"已更新");
        case UpdateReport::Result::UpToDate:
            return QStringLiteral(u"已是最新");
        case UpdateReport::Result::Refused:
            return QStringLiteral(u"被拒绝");
        case UpdateReport::Result::Failed:
            return QStringLiteral(u"失败");
    }
    return {};
}

}  // namespace

void UpdateReport::add(const QString& name, Result result, const QString& reason) {
    FFiles.append({name, result, reason});
}

qsizetype UpdateReport::count(Result result) const {
    return std::count_if(FFiles.begin(), FFiles.end(),
                         [&](const FileLine& line) { return line.result == result; });
}

// A refused file counts as a failure just like a failed one. A date that was not fetched, or a
// stopped run, does not count.
bool UpdateReport::anythingFailed() const {
    return FManifestFailure || FDateStampFailure || count(Result::Refused) > 0 ||
           count(Result::Failed) > 0;
}

// A manifest failure comes first and names no file counts. Otherwise, 3 installed, 1 refused, 1
// failed and a date failure give "3个文件已更新，2个文件失败，升级日期未能写入MySet.ini：详见 log/update.log".
QString UpdateReport::summaryText() const {
    if (FManifestFailure)
        return QStringLiteral(u"没有更新任何文件：") + *FManifestFailure +
               QStringLiteral(u"，详见 log/update.log");
    const qsizetype installed = count(Result::Installed);
    const qsizetype failed = count(Result::Refused) + count(Result::Failed);
    if (!anythingFailed())
        return installed == 0 ? QStringLiteral(u"升级完成：没有需要更新的文件")
                              : QStringLiteral(u"升级完成：%1个文件已更新").arg(installed);
    QStringList parts{QStringLiteral(u"%1个文件已更新").arg(installed)};
    if (failed > 0) parts.append(QStringLiteral(u"%1个文件失败").arg(failed));
    if (FDateStampFailure) parts.append(QStringLiteral(u"升级日期未能写入MySet.ini"));
    return parts.join(QStringLiteral(u"，")) + kSeeLog;
}

// Every line of one run carries the same stamp and ends in CRLF. The order is: the address, the
// manifest, the files in the order added, the date lines, the stop, then the summary.
QString UpdateReport::logText(const QDateTime& when, const QString& baseAddress) const {
    const QString stamp = UpdateLogStamp(when);
    QString text = stamp + QStringLiteral(u"升级 ") + baseAddress + "\r\n";
    if (FManifestFailure)
        text += stamp + QStringLiteral(u"升级清单：失败：") + *FManifestFailure +
                (FManifestDetail.isEmpty()
                     ? QString()
                     : QStringLiteral(u"（") + FManifestDetail + QStringLiteral(u"）")) +
                "\r\n";
    for (const FileLine& line : FFiles) {
        text += stamp + line.name + QStringLiteral(u"：") + resultText(line.result);
        if (!line.reason.isEmpty()) text += QStringLiteral(u"：") + line.reason;
        text += "\r\n";
    }
    if (FDateStampFailure)
        text += stamp + QStringLiteral(u"升级日期：失败：") + *FDateStampFailure + "\r\n";
    if (FDateNotFetched)
        text += stamp + QStringLiteral(u"升级日期：未取得，MySet.ini未改：") + *FDateNotFetched +
                "\r\n";
    if (FStopped) text += stamp + QStringLiteral(u"升级被中止") + "\r\n";
    text += stamp + QStringLiteral(u"结果：") + summaryText() + "\r\n";
    return text;
}

QString UpdateLogStamp(const QDateTime& when) {
    // The trailing space lets the line's text follow the stamp directly.
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + ' ';
}

QString UpdateLogPath(const QString& programFolder) {
    // No separator is added, so programFolder must already end in "/".
    return programFolder + QStringLiteral("log/update.log");
}

std::optional<QString> AppendUpdateLog(const QString& programFolder, const QString& text) {
    // The result is not checked; a folder that cannot be made shows up as the open's error below.
    QDir().mkpath(programFolder + QStringLiteral("log"));
    const QByteArray path = QFile::encodeName(UpdateLogPath(programFolder));
    // One write with O_APPEND: a run's lines stay together even if another
    // process appends at the same moment.
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) return SystemWords(errno);
    const QByteArray bytes = toGb18030(text);
    const ssize_t written = ::write(file, bytes.constData(), size_t(bytes.size()));
    // errno is kept before close, which may overwrite it.
    const int writeError = errno;
    ::close(file);
    // A short write fails just like a -1.
    if (written != bytes.size()) return SystemWords(writeError);
    return std::nullopt;
}
