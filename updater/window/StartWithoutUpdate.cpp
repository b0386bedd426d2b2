/*
 * Reports a start that skips the update: a stamped line for the update log, the reason on standard
 * error, the main program started, then a warning box; the exit code is always 1.
 */
#include "StartWithoutUpdate.h"

#include <QDateTime>
#include <cstdio>

#include "MainProgramStart.h"
#include "NovarollWindow.h"
#include "UpdateReport.h"
#include "WindowDialogs.h"

int StartWithoutUpdate(const QString& programFolder, const QString& reason,
                       WindowDialogs& dialogs) {
    const QString line = UpdateLogStamp(QDateTime::currentDateTime()) +
                         QStringLiteral(u"升级：未进行：") + reason + QStringLiteral("\r\n");
    const std::optional<QString> unlogged = AppendUpdateLog(programFolder, line);
    QString said = reason + '\n';
    // When the log line cannot be written, standard error also names the log's path and the text
    // AppendUpdateLog returned, so the reason is still recorded somewhere.
    if (unlogged)
        said += QStringLiteral(u"也无法写入 ") + UpdateLogPath(programFolder) +
                QStringLiteral(u"（") + *unlogged + QStringLiteral(u"）\n");
    std::fputs(said.toUtf8().constData(), stderr);
    // Before the box: the user's work does not wait for an OK.
    StartMainProgram(programFolder + QStringLiteral("QV_Lodvik.exe"));
    dialogs.showMessage(nullptr, {QMessageBox::Warning, kNovarollTitle, reason});
    return 1;
}
