// The window's own dialogs, as a person would meet them: the test plays the
// person by finding the modal dialog while it waits and answering it.
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "LinkServerFixture.h"

namespace {

// Runs act, which opens a modal dialog, and hands that dialog to answer once.
// answer must not wait: it checks the dialog and closes it, or queues its
// closing where closing may itself open a box. Once a bounded wait has passed,
// every dialog still open is rejected, so a dialog that never appears, or one
// that will not close, fails the test instead of hanging it.
bool answerModal(const std::function<void()>& act, const std::function<void(QDialog*)>& answer) {
    bool answered = false;
    int ticks = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog && !answered) {
            answered = true;
            answer(dialog);
        } else if (++ticks > 500) {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* stray = qobject_cast<QDialog*>(widget); stray && stray->isVisible())
                    stray->reject();
        }
    });
    poll.start();
    act();
    return answered;
}

}  // namespace

TEST_F(LinkServerTest, MessagesAreInformationBoxesOwnedByTheWindow) {
    SetvantaWindow window(folder.folder());
    window.show();
    control<QAbstractButton>(window, "RzRadioButton4")->click();

    const struct {
        const char* path;
        const char* caption;
        const char* text;
    } cases[] = {
        {"", "提示", "选择连接历史数据库，历史数据库的路径不能为空！"},
        {"/srv/history.mdb", "成功提示", "数据库设置成功！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        control<QLineEdit>(window, "RzButtonEdit1")->setText(c.path);
        const bool answered =
            answerModal([&] { control<QPushButton>(window, "RzBitBtn1")->click(); },
                        [&](QDialog* dialog) {
                            auto* box = qobject_cast<QMessageBox*>(dialog);
                            ASSERT_NE(box, nullptr);
                            EXPECT_EQ(box->parentWidget(), &window);
                            EXPECT_EQ(box->icon(), QMessageBox::Information);
                            EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
                            EXPECT_EQ(box->text(), QString::fromUtf8(c.text));
                            EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
                            box->button(QMessageBox::Ok)->click();
                        });
        EXPECT_TRUE(answered);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(LinkServerTest, BrowseOpensAFileDialogForDatabaseFiles) {
    folder.write("history/QV_Lodvik.mdb", "not really a database");
    writeIni("[LINKFLAG]\r\nLinkDB=1\r\nLinkStr=D:\\old.mdb\r\n");
    SetvantaWindow window(folder.folder());
    window.show();
    auto* path = control<QLineEdit>(window, "RzButtonEdit1");
    auto* browse = control<QToolButton>(window, "browseButton");

    // Checks the dialog and hands it on, or rejects it when it is the wrong one.
    const auto checkedFileDialog = [&](QDialog* dialog) -> QFileDialog* {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        if (!files) {
            ADD_FAILURE() << "not a file dialog";
            dialog->reject();
            return nullptr;
        }
        EXPECT_EQ(files->objectName(), QString("OpenDialog1"));
        EXPECT_EQ(files->parentWidget(), &window);
        EXPECT_EQ(files->nameFilters(), QStringList{QString::fromUtf8("数据库文件(*.mdb)")});
        EXPECT_EQ(files->fileMode(), QFileDialog::ExistingFile);
        return files;
    };

    EXPECT_TRUE(answerModal([&] { browse->click(); },
                            [&](QDialog* dialog) {
                                if (checkedFileDialog(dialog)) dialog->reject();
                            }));
    EXPECT_EQ(path->text(), QString("D:\\old.mdb"));

    const QString chosen = folder.file("history/QV_Lodvik.mdb");
    EXPECT_TRUE(answerModal([&] { browse->click(); },
                            [&](QDialog* dialog) {
                                if (!checkedFileDialog(dialog)) return;
                                // Typed in full, as a person may, so the dialog
                                // need not have listed the folder yet.
                                auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
                                if (!name) {
                                    ADD_FAILURE() << "no file name field";
                                    dialog->reject();
                                    return;
                                }
                                name->setText(chosen);
                                // Queued: a name the dialog rejects opens a box of its own.
                                QMetaObject::invokeMethod(dialog, &QDialog::accept,
                                                          Qt::QueuedConnection);
                            }));
    EXPECT_EQ(path->text(), chosen);
}
