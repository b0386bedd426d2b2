// The Access page's restore picker: the backups the catalogue knows, with
// their full dates, picked with the keyboard, and the file picker beside them
// for a backup it does not know.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>

#include "BackupCatalogue.h"
#include "ListPickDialog.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "TempFolder.h"

namespace {

// A program folder with its data file, two Access backups of it that the
// catalogue holds as the backups wrote them (and a run that made no file,
// and a backup since deleted), and the window on it.
struct AccessRestorePage {
    TempFolder program;
    TempFolder backups;
    const QByteArray older = patternBytes(3 << 20, 11);
    const QByteArray newer = patternBytes(2 << 20, 12);
    ScriptedSafrendoDialogs* dialogs = nullptr;
    std::unique_ptr<SafrendoWindow> frm;

    AccessRestorePage() {
        program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 10));
        backups.write("QV_Lodvik(261212235958).dat", older);
        backups.write("QV_Lodvik(261213023015).dat", newer);
        const BackupCatalogue catalogue(program.folder());
        CatalogueEntry nightly = Row("QV_Lodvik(261212235958).dat", "2026-12-12T23:59:58");
        nightly.runner = BackupRunner::Nightly;
        nightly.size = older.size();
        CatalogueEntry failed = Row(QString(), "2026-12-13T01:00:00");
        failed.proof = BackupProof::Failed;
        failed.reason = QStringLiteral("磁盘已满");
        CatalogueEntry deleted = Row("QV_Lodvik(261213010000).dat", "2026-12-13T01:10:00");
        CatalogueEntry window = Row("QV_Lodvik(261213023015).dat", "2026-12-13T02:30:15");
        window.size = newer.size();
        window.notes = QStringLiteral("备份时有程序正在写入数据文件");
        for (const CatalogueEntry& row : {nightly, failed, deleted, window})
            EXPECT_TRUE(catalogue.record(row).ok());
        auto scripted = std::make_shared<ScriptedSafrendoDialogs>();
        dialogs = scripted.get();
        frm = std::make_unique<SafrendoWindow>(program.folder(), scripted);
    }
    CatalogueEntry Row(const QString& name, const char* finished) const {
        CatalogueEntry row;
        row.mode = BackupMode::Access;
        row.database = QStringLiteral("QV_Lodvik");
        row.path = name.isEmpty() ? QStringLiteral("") : backups.file(name);
        row.finished = QDateTime::fromString(QString::fromLatin1(finished), Qt::ISODate);
        row.started = row.finished.addSecs(-30);
        row.size = 1 << 20;
        row.proof = BackupProof::Proven;
        row.runner = BackupRunner::Window;
        return row;
    }
};

// Works the list dialog a button opens, once it is up.
void WhenListOpens(const std::function<void(ListPickDialog&)>& act) {
    QTimer::singleShot(0, [act] {
        const bool up =
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 30000);
        ASSERT_TRUE(up);
        auto* dialog = qobject_cast<ListPickDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

}  // namespace

// The list shows the backups still here, newest first, each with its full
// date and time, size, proof, maker and notes, no column cut short; the
// arrow keys and Enter pick one, and the restore brings back its bytes.
TEST(AccessRestorePickerTest, CatalogueBackupsPickedWithTheKeyboardAreRestored) {
    AccessRestorePage page;
    page.dialogs->realListPickers = true;
    QList<QStringList> rows;
    QList<bool> columnsWhole;
    WhenListOpens([&](ListPickDialog& dialog) {
        dialog.show();
        for (int row = 0; row < dialog.FRows->topLevelItemCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < dialog.FRows->columnCount(); ++column) {
                const QString text = dialog.FRows->topLevelItem(row)->text(column);
                cells << text;
                columnsWhole << (dialog.FRows->header()->sectionSize(column) >=
                                 dialog.FRows->fontMetrics().horizontalAdvance(text));
            }
            rows << cells;
        }
        ASSERT_EQ(dialog.FRows->currentItem(), dialog.FRows->topLevelItem(0));
        QTest::keyClick(dialog.FRows, Qt::Key_Down);
        QTest::keyClick(dialog.FRows, Qt::Key_Return);
    });
    page.frm->accessRestoreFileButton->click();
    EXPECT_EQ(rows, (QList<QStringList>{
                        {"2026-12-13 02:30:15", "2.0 MB", "已校验", "窗口",
                         "备份时有程序正在写入数据文件",
                         page.backups.file("QV_Lodvik(261213023015).dat")},
                        {"2026-12-12 23:59:58", "3.0 MB", "已校验", "定时", "",
                         page.backups.file("QV_Lodvik(261212235958).dat")},
                    }));
    EXPECT_FALSE(columnsWhole.contains(false));
    ASSERT_EQ(page.dialogs->lists.size(), 1u);
    EXPECT_EQ(page.dialogs->lists[0].title, QString::fromUtf16(u"选择要恢复的备份（最新的在前）"));
    EXPECT_EQ(page.dialogs->lists[0].headers,
              (QStringList{"备份时间", "大小", "校验", "备份方式", "说明", "文件"}));
    EXPECT_EQ(page.dialogs->lists[0].otherWay, QString::fromUtf16(u"浏览文件..."));
    EXPECT_EQ(page.frm->accessRestoreFileEdit->text(),
              page.backups.file("QV_Lodvik(261212235958).dat"));

    QSignalSpy ended(page.frm.get(), &SafrendoWindow::accessCopyEnded);
    page.frm->accessRestoreButton->click();
    ASSERT_TRUE(ended.wait(60000));
    EXPECT_TRUE(page.program.read("database/QV_Lodvik.dat") == page.older);
}

// A backup the catalogue does not know is still chosen with the file picker,
// from the list's button, and a cancelled list changes nothing.
TEST(AccessRestorePickerTest, TheFilePickerStaysBesideTheList) {
    AccessRestorePage page;
    page.frm->accessRestoreFileEdit->setText(QStringLiteral("kept"));
    page.dialogs->listAnswers = {ListAnswer{}, ListAnswer{ListAnswer::OtherWay, {}}};
    page.dialogs->answers = {QStringLiteral("/media/usb/QV_Lodvik.dat")};
    page.frm->accessRestoreFileButton->click();
    EXPECT_EQ(page.frm->accessRestoreFileEdit->text(), "kept");
    page.frm->accessRestoreFileButton->click();
    EXPECT_EQ(page.frm->accessRestoreFileEdit->text(), "/media/usb/QV_Lodvik.dat");
    ASSERT_EQ(page.dialogs->asked.size(), 3u);
    EXPECT_EQ(page.dialogs->asked[0].kind, "list");
    EXPECT_EQ(page.dialogs->asked[1].kind, "list");
    EXPECT_EQ(page.dialogs->asked[2].kind, "file");
    EXPECT_EQ(page.dialogs->asked[2].titleOrFilter, "DAT file(*.dat)");
}
