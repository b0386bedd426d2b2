/*
 * A dialog for choosing a path on the server, through a ServerFileBrowser, in one of two modes: a
 * folder, or a backup file with the server's backup history listed below. The path field is the
 * result, filled by browsing, typing or picking a history record. List items carry each entry's
 * path and kind, or each record's file and set position, as item data. A picked record is
 * remembered in FPicked and is forgotten when the field is edited or changed by browsing, so
 * choice() returns a set position only while the field still names that record's file. Each
 * refusal from the server is added to one notice.
 */
#include "ServerBrowseDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>

#include "DesignedControls.h"

namespace {
constexpr int kWidth = 460;

// A byte count given as text becomes megabytes with one decimal, e.g. "1572864" gives "1.5 MB";
// text that does not parse as a number is shown as it came.
QString SizeText(const QString& bytes) {
    bool ok = false;
    const double value = bytes.toDouble(&ok);
    if (!ok) return bytes;
    return QStringLiteral("%1 MB").arg(value / 1024 / 1024, 0, 'f', 1);
}
}  // namespace

ServerBrowseDialog::ServerBrowseDialog(ServerFileBrowser& browser, Mode mode, const QString& title,
                                       const QString& fieldText, QWidget* owner)
    : QDialog(owner), FHistory(nullptr), FBrowser(browser), FMode(mode) {
    setObjectName(QStringLiteral("ServerBrowseDialog"));
    const int height = mode == ChooseBackup ? 420 : 300;
    SetUpDesignedWindow(this, title, kWidth, height);
    DesignedLabel(this, "PathLabel", u"服务器上的路径：", 8, 12, 100);
    FPath = DesignedEdit(this, "FPath", 8, 28, kWidth - 16 - 64);
    FPath->setText(fieldText);
    FUp = PictureButton(this, "FUp", u"上一级", QStyle::SP_FileDialogToParent, kWidth - 68, 26, 60);
    FEntries = Place(new QListWidget(this), "FEntries", 8, 54, kWidth - 16, 160);
    FNotice = DesignedLabel(this, "FNotice", u"", 8, 218, kWidth - 16, 36);
    FNotice->setWordWrap(true);
    int top = 258;
    if (mode == ChooseBackup) {
        DesignedLabel(this, "HistoryLabel", u"服务器的备份记录（最新的在前）：", 8, top, 300);
        FHistory = Place(new QListWidget(this), "FHistory", 8, top + 16, kWidth - 16, 110);
        top += 132;
    }
    FOk = PictureButton(this, "FOk", u"确定", QStyle::SP_DialogOkButton, kWidth - 168, top + 6, 76);
    QPushButton* cancel =
        PictureButton(this, "FCancel", u"取消", QStyle::SP_DialogCancelButton, kWidth - 84, top + 6, 76);
    // This height replaces the one given above: 258 + 38 = 296 when choosing a folder, 390 + 38 =
    // 428 with the history list.
    setFixedHeight(top + 38);
    FOk->setDefault(true);

    connect(FOk, &QPushButton::clicked, this, [this] {
        // A blank field keeps the dialog open.
        if (!FPath->text().trimmed().isEmpty()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FUp, &QPushButton::clicked, this,
            [this] { showFolder(FFolder.isEmpty() ? QString() : FBrowser.parentOf(FFolder)); });
    connect(FEntries, &QListWidget::itemDoubleClicked, this, &ServerBrowseDialog::Open);
    connect(FPath, &QLineEdit::textEdited, this, [this] { FPicked = {}; });

    // A refusal here still leaves a usable start: when it is empty the drives are shown.
    QString refusal;
    const QString start = FBrowser.startFolder(fieldText, refusal);
    AddNotice(refusal);
    showFolder(start);
    if (FHistory) {
        const ServerHistory history = FBrowser.history();
        AddNotice(history.refusal);
        for (const ServerBackupRecord& record : history.records) {
            auto* item = new QListWidgetItem(
                QStringLiteral("%1  %2  %3（第 %4 份）")
                    .arg(record.finishDate, SizeText(record.size), record.file)
                    .arg(record.position),
                FHistory);
            // PickRecord reads the file and set position back from these two roles.
            item->setData(Qt::UserRole, record.file);
            item->setData(Qt::UserRole + 1, record.position);
        }
        connect(FHistory, &QListWidget::itemClicked, this, &ServerBrowseDialog::PickRecord);
        // A double click picks the record and accepts at once.
        connect(FHistory, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
            PickRecord(item);
            accept();
        });
    }
}

// Refusals pile up, one per line, under a single prefix; an empty refusal changes nothing, so
// answers the server gave leave the notice as it was.
void ServerBrowseDialog::AddNotice(const QString& refusal) {
    if (refusal.isEmpty()) return;
    if (!FNotices.isEmpty()) FNotices += '\n';
    FNotices += refusal;
    FNotice->setText(QStringLiteral("服务器拒绝列出：") + FNotices +
                     QStringLiteral("\n请直接输入服务器上的路径。"));
}

void ServerBrowseDialog::showFolder(const QString& folder) {
    // An empty folder means the drive list; files are asked for only when a backup is being
    // chosen.
    const ServerListing listing =
        folder.isEmpty() ? FBrowser.drives() : FBrowser.folder(folder, FMode == ChooseBackup);
    AddNotice(listing.refusal);
    FFolder = folder;
    FEntries->clear();
    QStyle* style = QApplication::style();
    for (const ServerEntry& entry : listing.entries) {
        const QStyle::StandardPixmap icon = entry.kind == ServerEntry::Drive  ? QStyle::SP_DriveHDIcon
                                            : entry.kind == ServerEntry::File ? QStyle::SP_FileIcon
                                                                              : QStyle::SP_DirIcon;
        auto* item = new QListWidgetItem(style->standardIcon(icon), entry.name, FEntries);
        item->setData(Qt::UserRole, entry.path);
        // The kind is stored as an int; Open compares it with ServerEntry::File to tell a file
        // from a drive or folder.
        item->setData(Qt::UserRole + 1, int(entry.kind));
    }
    // A folder being chosen is the one shown; a backup file keeps the field
    // until a file is opened.
    if (FMode == ChooseFolder && !folder.isEmpty()) {
        FPath->setText(folder);
        FPicked = {};
    }
    FUp->setEnabled(!folder.isEmpty());
}

void ServerBrowseDialog::Open(QListWidgetItem* item) {
    const QString path = item->data(Qt::UserRole).toString();
    // A file entry fills the field and closes the dialog as accepted, dropping any picked record;
    // a drive or folder is browsed into instead.
    if (item->data(Qt::UserRole + 1).toInt() == ServerEntry::File) {
        FPath->setText(path);
        FPicked = {};
        accept();
        return;
    }
    showFolder(path);
}

void ServerBrowseDialog::PickRecord(QListWidgetItem* item) {
    // The field then names the record's file, so choice() returns this position until the field
    // changes.
    FPicked = {item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toInt()};
    FPath->setText(FPicked.file);
}

ServerBackupChoice ServerBrowseDialog::choice() const {
    const QString path = FPath->text().trimmed();
    // E.g. a record picked with file X and set 3 gives {X, 3}; after the field is changed to Y it
    // gives {Y, 0}, leaving the set to the restore.
    return {path, FPicked.file == path ? FPicked.position : 0};
}
