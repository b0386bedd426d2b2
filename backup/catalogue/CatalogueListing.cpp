/*
 * Turns catalogue rows into tab-separated text lines and builds the status line about the last
 * nightly backup. PrintCatalogue writes each backup row followed by the second copies whose
 * backupId is that row's id. The two status helpers read the newest nightly row and, when it was
 * proven, the second copy that belongs to it.
 */
#include "CatalogueListing.h"

#include <QFileInfo>

#include "SizeText.h"

// An invalid time prints as "?" so the field is never empty.
QString CatalogueTimeText(const QDateTime& time) {
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                          : QStringLiteral("?");
}

namespace {
// A field of a tab-separated line keeps its tabs and line breaks out.
QString Field(QString text) {
    // Replaces tabs and line breaks with spaces, so every record stays on one line with the same
    // number of fields.
    for (QChar& c : text)
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    return text;
}

// Adds the reason only to a row that is not proven, and the page-checksum note only to a proven
// one.
QString ProofField(const CatalogueEntry& entry) {
    QString text = ProofText(entry.proof);
    if (!entry.isProven() && !entry.reason.isEmpty()) text += QStringLiteral("：") + entry.reason;
    if (entry.isProven() && entry.serverChecksums) text += QStringLiteral("（含页校验和）");
    return text;
}

QString FileField(const CatalogueEntry& entry) {
    if (entry.path.isEmpty()) return QStringLiteral("（没有备份文件）");
    // Positions 0 and 1 show the bare path; position 3 shows "path（第 3 份）".
    if (entry.position > 1) return entry.path + QStringLiteral("（第 %1 份）").arg(entry.position);
    return entry.path;
}

QString GoneNote(QString notes, const QDateTime& gone, const QString& why) {
    // A row that is not gone keeps its notes unchanged. For a gone row, "；" is inserted only when
    // there are earlier notes to separate.
    if (!gone.isValid()) return notes;
    if (!notes.isEmpty()) notes += QStringLiteral("；");
    return notes + QStringLiteral("%1 已删除（%2）").arg(CatalogueTimeText(gone), why);
}

QString Line(const QStringList& fields) {
    QStringList cleaned;
    for (const QString& field : fields) cleaned << Field(field);
    return cleaned.join(u'\t');
}
}  // namespace

// Each line has six fields: time (finished, else started), mode and runner, file, size, proof, and
// notes.
QString CatalogueLine(const CatalogueEntry& entry) {
    return Line({
        CatalogueTimeText(entry.finished.isValid() ? entry.finished : entry.started),
        ModeText(entry.mode) + QStringLiteral(" ") + RunnerText(entry.runner),
        FileField(entry),
        SizeText(entry.size),
        ProofField(entry),
        GoneNote(entry.notes, entry.gone, entry.goneReason),
    });
}

QString SecondCopyLine(const SecondCopyEntry& copy) {
    QString proof = ProofText(copy.proof);
    if (!copy.isProven() && !copy.reason.isEmpty()) proof += QStringLiteral("：") + copy.reason;
    // Uses the same six fields as CatalogueLine. The file field shows the target when no location
    // was recorded.
    return Line({
        CatalogueTimeText(copy.finished.isValid() ? copy.finished : copy.started),
        QStringLiteral("第二份"),
        copy.location.isEmpty() ? copy.target : copy.location,
        SizeText(copy.size),
        proof,
        GoneNote(QString(), copy.gone, copy.goneReason),
    });
}

// Rows go to out and messages go to err. The exit code is 0 when the listing is complete or when
// there is no catalogue, and 1 when a read fails.
int PrintCatalogue(const QString& programFolder, QTextStream& out, QTextStream& err) {
    // Said aside: a script reading the rows gets none.
    if (!QFileInfo::exists(CatalogueFilePath(programFolder))) {
        err << QStringLiteral("备份目录里还没有备份：") << CatalogueFilePath(programFolder)
            << Qt::endl;
        return 0;
    }
    const Result<QList<CatalogueEntry>> rows = BackupCatalogue(programFolder).entries();
    if (!rows.ok()) {
        err << rows.reason() << Qt::endl;
        return 1;
    }
    // All second copies are read once, before any row is printed. A failure here prints nothing at
    // all, not a partial listing.
    const Result<QList<SecondCopyEntry>> copies = BackupCatalogue(programFolder).secondCopies();
    if (!copies.ok()) {
        err << copies.reason() << Qt::endl;
        return 1;
    }
    for (const CatalogueEntry& row : rows.value()) {
        out << CatalogueLine(row) << '\n';
        // Scans every copy for each row, so copies appear under their own backup in the order
        // secondCopies() returns them.
        for (const SecondCopyEntry& copy : copies.value())
            if (copy.backupId == row.id) out << SecondCopyLine(copy) << '\n';
    }
    out.flush();
    return 0;
}

namespace {
// A proven night whose second copy failed: "上次定时备份（<time>）的第二份失败：<reason>".
QString LastSecondCopyStatus(const QString& programFolder, const CatalogueEntry& night) {
    // The first copy that belongs to this night decides the result: if it is proven, the text is
    // empty.
    const Result<QList<SecondCopyEntry>> copies = BackupCatalogue(programFolder).secondCopies();
    if (!copies.ok()) return copies.reason();
    for (const SecondCopyEntry& copy : copies.value()) {
        if (copy.backupId != night.id) continue;
        if (copy.isProven()) return {};
        return QStringLiteral("上次定时备份（%1）的第二份失败：")
                   .arg(CatalogueTimeText(night.finished.isValid() ? night.finished
                                                                    : night.started)) +
               copy.reason;
    }
    return {};
}
}  // namespace

// Returns an empty text when all is well or nothing is known, and otherwise one line describing
// the last nightly failure, or the catalogue's own read error.
QString LastNightlyBackupStatus(const QString& programFolder) {
    // A program folder that never ran a backup has nothing to say, and
    // starting the window makes no catalogue.
    if (!QFileInfo::exists(CatalogueFilePath(programFolder))) return {};
    const Result<std::optional<CatalogueEntry>> latest =
        BackupCatalogue(programFolder).latest(BackupRunner::Nightly);
    if (!latest.ok()) return latest.reason();
    if (!latest.value()) return {};
    const CatalogueEntry& night = *latest.value();
    // A proven night can still be reported because its second copy failed.
    if (night.isProven()) return LastSecondCopyStatus(programFolder, night);
    QString text =
        QStringLiteral("上次定时备份（%1）失败：")
            .arg(CatalogueTimeText(night.finished.isValid() ? night.finished : night.started)) +
        (night.reason.isEmpty() ? ProofText(night.proof) : night.reason);
    if (!night.path.isEmpty()) text += QStringLiteral("（") + night.path + QStringLiteral("）");
    return text;
}
