#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What one update run did, file by file, for the two places a user reads it:
// the window's last text, a summary, and "log/update.log", where every run
// appends its outcome for an administrator to read later.
class UpdateReport {
  public:
    enum class Result { Installed, UpToDate, Refused, Failed };
    struct FileLine {
        QString name;
        Result result;
        QString reason;  // empty for Installed and UpToDate
    };

    // The manifest could not be fetched or was not taken: nothing was updated.
    // detail, libcurl's or the system's own words, goes to the log only.
    void manifestFailed(const QString& reason, const QString& detail = {}) {
        FManifestFailure = reason;
        FManifestDetail = detail;
    }
    void add(const QString& name, Result result, const QString& reason = {});
    void dateStampFailed(const QString& reason) { FDateStampFailure = reason; }
    // The date text did not come; MySet.ini keeps the date it has. Only logged.
    void dateNotFetched(const QString& reason) { FDateNotFetched = reason; }
    void stopped() { FStopped = true; }

    const QList<FileLine>& files() const { return FFiles; }
    // A refusal or failure of any kind: the summary then stays on screen.
    bool anythingFailed() const;

    // "2个文件已更新，1个文件失败：详见 log/update.log", or what else fits.
    QString summaryText() const;
    // The run's lines for the log, each beginning with the time, with CR LF.
    QString logText(const QDateTime& when, const QString& baseAddress) const;

  private:
    qsizetype count(Result result) const;

    QList<FileLine> FFiles;
    std::optional<QString> FManifestFailure;
    QString FManifestDetail;
    std::optional<QString> FDateStampFailure;
    std::optional<QString> FDateNotFetched;
    bool FStopped = false;
};

// "2024-06-19 15:30:00 ": how every line of the log begins.
QString UpdateLogStamp(const QDateTime& when);

// "log/update.log" below the program folder (ending in "/").
QString UpdateLogPath(const QString& programFolder);

// Appends the text to the log as GB18030 bytes, as the tools' other log is
// written, creating "log/" when missing. The reason when it cannot.
std::optional<QString> AppendUpdateLog(const QString& programFolder, const QString& text);
