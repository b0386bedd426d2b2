/*
 * Lets a person browse the drives and folders of the SQL Server's machine through a
 * ServerFileBrowser and pick a folder, or in ChooseBackup mode a backup file and one set from the
 * server's backup history. The constructor lays out controls at fixed positions, asks the browser
 * for a start folder and, in ChooseBackup mode, the history, and gathers every refusal into one
 * scrolling notice. showFolder refills the entry list; opening a file or activating a history row
 * fills FPath and accepts. choice() then pairs FPath with the picked set only while the path still
 * names that set's file.
 */
#include "ServerBrowseDialog.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>

#include "DesignedControls.h"
#include "SizeText.h"

namespace {
constexpr int kBrowseWidth = 460;

// The server gives a set's size as a decimal number of bytes.
QString ServerSizeText(const QString& bytes) {
    // Text that does not parse as a number is shown as the server gave it; otherwise the double is
    // cut to whole bytes for SizeText, so "1048576.0" becomes 1048576.
    bool ok = false;
    const double value = bytes.toDouble(&ok);
    if (!ok) return bytes;
    return SizeText(qint64(value));
}
}  // namespace

ServerBrowseDialog::ServerBrowseDialog(ServerFileBrowser& browser, Mode mode, const QString& title,
                                       const QString& fieldText, QWidget* owner)
    : QDialog(owner), FHistory(nullptr), FBrowser(browser), FMode(mode) {
    setObjectName(QStringLiteral("ServerBrowseDialog"));
    const int height = mode == ChooseBackup ? 456 : 336;
    SetUpDesignedWindow(this, title, kBrowseWidth, height);
    DesignedLabel(this, "PathLabel", u"服务器上的路径：", 8, 12, 100);
    // The edit leaves room for the up button at its right: 460 - 16 - 64 = 380 pixels wide, with
    // FUp at x = 392.
    FPath = DesignedEdit(this, "FPath", 8, 28, kBrowseWidth - 16 - 64);
    FPath->setText(fieldText);
    FUp = PictureButton(this, "FUp", u"上一级", QStyle::SP_FileDialogToParent, kBrowseWidth - 68,
                        26, 60);
    FEntries = Place(new QListWidget(this), "FEntries", 8, 54, kBrowseWidth - 16, 160);
    // Two refusals in the server's words run longer than any fixed height:
    // the area scrolls instead of cutting them, and the notice can be copied.
    FNoticeArea = Place(new QScrollArea(this), "FNoticeArea", 8, 218, kBrowseWidth - 16, 72);
    FNoticeArea->setWidgetResizable(true);
    FNoticeArea->setFrameShape(QFrame::NoFrame);
    FNoticeArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FNotice = new QLabel(FNoticeArea);
    FNotice->setObjectName(QStringLiteral("FNotice"));
    FNotice->setWordWrap(true);
    FNotice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FNotice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FNoticeArea->setWidget(FNotice);
    // The first row below the notice area, which ends at 218 + 72 = 290.
    int top = 294;
    if (mode == ChooseBackup) {
        DesignedLabel(this, "HistoryLabel", u"服务器的备份记录（最新的在前）：", 8, top, 300);
        FHistory = Place(new QListWidget(this), "FHistory", 8, top + 16, kBrowseWidth - 16, 110);
        top += 132;
    }
    FOk = PictureButton(this, "FOk", u"确定", QStyle::SP_DialogOkButton, kBrowseWidth - 168,
                        top + 6, 76);
    QPushButton* cancel = PictureButton(this, "FCancel", u"取消", QStyle::SP_DialogCancelButton,
                                        kBrowseWidth - 84, top + 6, 76);
    // The final height follows top: 294 + 38 = 332 for a folder, 426 + 38 = 464 with the history
    // list.
    setFixedHeight(top + 38);
    FOk->setDefault(true);

    connect(FOk, &QPushButton::clicked, this, [this] {
        // A blank path leaves the dialog open, so an accepted dialog always has some path.
        if (!FPath->text().trimmed().isEmpty()) accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FUp, &QPushButton::clicked, this,
            [this] { showFolder(FFolder.isEmpty() ? QString() : FBrowser.parentOf(FFolder)); });
    connect(FEntries, &QListWidget::itemDoubleClicked, this, &ServerBrowseDialog::Open);
    // Typing in the path drops a picked history set, so choice() falls back to position 0.
    connect(FPath, &QLineEdit::textEdited, this, [this] { FPicked = {}; });

    // startFolder may report a refusal and still give a folder to show; the notice names what was
    // being asked.
    ServerRefusal refusal;
    const QString start = FBrowser.startFolder(fieldText, refusal);
    AddNotice(QStringLiteral("默认备份文件夹"), refusal);
    showFolder(start);
    // FHistory exists only in ChooseBackup mode.
    if (FHistory) {
        const ServerHistory history = FBrowser.history();
        AddNotice(QStringLiteral("备份记录"), history.refusal);
        for (const ServerBackupRecord& record : history.records) {
            QString text = record.finishDate + QStringLiteral("  ") + ServerSizeText(record.size) +
                           QStringLiteral("  ");
            if (!record.mark.isEmpty())
                text += QStringLiteral("【") + record.mark + QStringLiteral("】");
            text += record.file + QStringLiteral("（第 %1 份）").arg(record.position);
            auto* item = new QListWidgetItem(text, FHistory);
            // The file, set position and finish date ride in three user roles for PickRecord.
            item->setData(Qt::UserRole, record.file);
            item->setData(Qt::UserRole + 1, record.position);
            item->setData(Qt::UserRole + 2, record.finishDate);
        }
        // A single click fills the path but keeps the dialog open.
        connect(FHistory, &QListWidget::itemClicked, this, &ServerBrowseDialog::PickRecord);
        // A double click, or Enter on the row the arrow keys moved to.
        connect(FHistory, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
            PickRecord(item);
            accept();
        });
    }
}

void ServerBrowseDialog::AddNotice(const QString& what, const ServerRefusal& refusal) {
    // Empty refusals add nothing; each kept one is appended, so the notice shows every trouble so
    // far, not just the latest.
    if (refusal.isEmpty()) return;
    FTroubles.append({what, refusal});
    FNotice->setText(ServerPickerNotice(FTroubles));
}

void ServerBrowseDialog::showFolder(const QString& folder) {
    // Files are listed only when a backup file is being chosen.
    const ServerListing listing =
        folder.isEmpty() ? FBrowser.drives() : FBrowser.folder(folder, FMode == ChooseBackup);
    AddNotice(folder.isEmpty() ? QStringLiteral("驱动器") : QStringLiteral("文件夹"),
              listing.refusal);
    // FFolder is set even when the listing was refused, so Up still climbs from it.
    FFolder = folder;
    FEntries->clear();
    QStyle* style = QApplication::style();
    for (const ServerEntry& entry : listing.entries) {
        const QStyle::StandardPixmap icon = entry.kind == ServerEntry::Drive
                                                ? QStyle::SP_DriveHDIcon
                                            : entry.kind == ServerEntry::File ? QStyle::SP_FileIcon
                                                                              : QStyle::SP_DirIcon;
        auto* item = new QListWidgetItem(style->standardIcon(icon), entry.name, FEntries);
        item->setData(Qt::UserRole, entry.path);
        // The kind is stored as an int so Open can tell a file from a drive or folder.
        item->setData(Qt::UserRole + 1, int(entry.kind));
    }
    // A folder being chosen is the one shown; a backup file keeps the field
    // until a file is opened.
    if (FMode == ChooseFolder && !folder.isEmpty()) {
        FPath->setText(folder);
        FPicked = {};
    }
    // The drive list has no parent to go up to.
    FUp->setEnabled(!folder.isEmpty());
}

void ServerBrowseDialog::Open(QListWidgetItem* item) {
    const QString path = item->data(Qt::UserRole).toString();
    // A file fills the path and accepts at once, dropping any picked set; a drive or folder opens
    // in place.
    if (item->data(Qt::UserRole + 1).toInt() == ServerEntry::File) {
        FPath->setText(path);
        FPicked = {};
        accept();
        return;
    }
    showFolder(path);
}

void ServerBrowseDialog::PickRecord(QListWidgetItem* item) {
    FPicked = {item->data(Qt::UserRole).toString(), item->data(Qt::UserRole + 1).toInt(),
               item->data(Qt::UserRole + 2).toString()};
    FPath->setText(FPicked.file);
}

ServerBackupChoice ServerBrowseDialog::choice() const {
    const QString path = FPath->text().trimmed();
    // Example: set 2 of D:/a.bak picked and the path still D:/a.bak gives position 2 and its date;
    // any other path gives position 0 and no date.
    if (FPicked.file != path) return {path, 0, {}};
    return {path, FPicked.position, FPicked.finishDate};
}
