/*
 * Runs SQL text on an open connection and turns server refusals into text. RunSqlText either hands
 * the text to ExecuteToEnd, with its message handler and silence bound, or runs it as a plain
 * forward-only batch. RefusalOf returns a DatabaseRoutineError's message while cancellation and
 * connection failures keep propagating, and FileSizeMB sizes a file seen on this machine.
 */
#include "DatabaseRoutines.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "OdbcStatement.h"

void RunSqlText(const QString& text, SqlTextMode mode, QSqlQuery& query, StatementCancel* cancel,
                const ServerMessageHandler& onMessage, int silenceSeconds) {
    if (query.driver() == nullptr || !query.driver()->isOpen())
        throw DatabaseRoutineError(ConnectionNotOpenText());
    // Releases any earlier result set on this query before new text is sent on it.
    query.finish();
    if (mode == SqlTextMode::RunToEnd) {
        ExecuteToEnd(query.driver(), text, cancel, onMessage, silenceSeconds);
        return;
    }
    // Only the plain batch checks the flag here; the RunToEnd branch leaves cancel to
    // ExecuteToEnd.
    if (cancel && cancel->cancelled()) throw StatementCancelled();
    // Otherwise Qt asks the driver for a scrollable cursor, which FreeTDS opens
    // on the server (sp_cursoropen): a plain batch is what the server expects.
    query.setForwardOnly(true);
    if (!query.exec(text)) {
        const QString reason = QueryFailureReason(query);
        throw DatabaseRoutineError(reason.isEmpty() ? ServerMessage(query.lastError()) : reason);
    }
}

std::optional<QString> RefusalOf(const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (const StatementCancelled&) {
        throw;
    } catch (const ConnectionFailed&) {
        throw;
    } catch (const DatabaseRoutineError& error) {
        return error.message();
    }
}

std::optional<QString> RunSqlTextOrRefusal(const QString& text, QSqlQuery& query,
                                           StatementCancel* cancel, int silenceSeconds) {
    return RefusalOf(
        [&] { RunSqlText(text, SqlTextMode::RunToEnd, query, cancel, {}, silenceSeconds); });
}

double FileSizeMB(const QString& path) {
    // A missing file reads as 0 MB; example: 3,145,728 bytes give 3.0.
    if (!QFileInfo::exists(path)) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseRoutineError(
            QString::fromUtf16(u"无法打开文件 %1（%2）").arg(path, file.errorString()));
    return static_cast<double>(file.size()) / 1024 / 1024;
}
