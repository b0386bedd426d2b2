/*
 * Turns backup catalogue rows into what the restore pickers show. CatalogueRows reads the rows,
 * AccessRestoreChoices filters the Access ones and formats them as picker cells, and HistoryMark
 * looks up what the catalogue found for one set in the server's history.
 */
#include "RestoreChoices.h"

#include <QFileInfo>

#include "SizeText.h"

Result<QList<CatalogueEntry>> CatalogueRows(const QString& programFolder) {
    // The file is checked before a BackupCatalogue is made, so merely looking never makes a
    // catalogue; a folder without one gives an empty list.
    if (!QFileInfo::exists(CatalogueFilePath(programFolder))) return QList<CatalogueEntry>();
    return BackupCatalogue(programFolder).entries();
}

QStringList AccessRestoreChoice::cells() const {
    return {finished, size, proof, runner, notes, path};
}

QStringList AccessRestoreChoiceHeaders() {
    return {QStringLiteral("备份时间"), QStringLiteral("大小"), QStringLiteral("校验"),
            QStringLiteral("备份方式"), QStringLiteral("说明"), QStringLiteral("文件")};
}

QList<AccessRestoreChoice> AccessRestoreChoices(const QList<CatalogueEntry>& entries) {
    QList<AccessRestoreChoice> choices;
    for (const CatalogueEntry& entry : entries) {
        if (entry.mode != BackupMode::Access || !entry.isThere() || entry.path.isEmpty() ||
            !QFileInfo(entry.path).isFile())
            continue;
        // A run with no valid finish time is listed under the time it started.
        const QDateTime when = entry.finished.isValid() ? entry.finished : entry.started;
        QStringList notes;
        if (!entry.notes.isEmpty()) notes << entry.notes;
        // The reason is added only to a row that is not proven, so a proven row shows just its
        // notes, joined with "；".
        if (!entry.isProven() && !entry.reason.isEmpty()) notes << entry.reason;
        choices.append({entry.path, when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                        SizeText(entry.size), ProofText(entry.proof), RunnerText(entry.runner),
                        notes.join(QStringLiteral("；"))});
    }
    return choices;
}

QString HistoryMark(const QList<CatalogueEntry>& entries, const QString& path, int position) {
    for (const CatalogueEntry& entry : entries) {
        if (entry.mode != BackupMode::SqlServer || entry.path != path || entry.position != position)
            continue;
        // The entries are newest first, so only the first match for this path and position counts;
        // if that row is neither proven nor refused, the result is empty and older rows are not
        // consulted.
        if (entry.proof == BackupProof::Proven || entry.proof == BackupProof::Refused)
            return ProofText(entry.proof);
        return {};
    }
    return {};
}
