/*
 * Helpers for tests that drive a file picker. WhilePickerShows polls for the modal QFileDialog
 * that open() brings up, waits until the awaited entry's date is listed, hands the dialog to
 * look() and then rejects it. SpeakDesktopLang sets the locale and a fresh home for the run.
 * AccessPickerScene fills temporary folders with a data file and a backup dated yesterday.
 */
#include "PickerOnScreen.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QTimer>

void WhilePickerShows(const std::function<void()>& open, const QString& awaited,
                      const QString& goTo, const std::function<void(QFileDialog&)>& look) {
    int polls = 0;
    bool settled = false;
    QTimer poll;
    // Every 25 ms while open() runs; a poll does nothing until a modal QFileDialog with a
    // file-system model is active.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        const auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model) return;
        dialog->setViewMode(QFileDialog::Detail);
        const QString goToFolder = QFileInfo(goTo).path();
        if (!goTo.isEmpty() && dialog->directory() != QDir(goToFolder))
            dialog->setDirectory(goToFolder);
        // A bound keeps a fault from hanging here.
        const QModelIndex date = model->index(awaited).siblingAtColumn(3);
        if (model->data(date).toString().isEmpty() && ++polls < 400) return;
        // One poll more, so the columns have taken in what the last rows brought.
        if (!settled) {
            settled = true;
            return;
        }
        look(*dialog);
        dialog->reject();
    });
    poll.start(25);
    open();
}

QByteArray DesktopLang() {
    // An unset or empty variable both fall back to C.
    return qgetenv("DORMIVO_TEST_LANG").isEmpty() ? QByteArray("C") : qgetenv("DORMIVO_TEST_LANG");
}

void SpeakDesktopLang(const QTemporaryDir& home) {
    // A desktop or server in the C locale, as many are, or a Chinese one.
    qputenv("LANG", DesktopLang());
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANGUAGE"})
        qunsetenv(name);
    qputenv("HOME", home.path().toLocal8Bit());
    // Unset so Qt's config lands under the fresh HOME.
    qunsetenv("XDG_CONFIG_HOME");
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

AccessPickerScene::AccessPickerScene() {
    if (!QDir(program.path()).mkpath(QStringLiteral("database"))) return;
    QFile data(program.filePath(QStringLiteral("database/QV_Lodvik.dat")));
    if (!data.open(QIODevice::WriteOnly)) return;
    data.close();
    const QDateTime yesterday(QDate::currentDate().addDays(-1), QTime(15, 52));
    folder = backups.filePath(QString::fromUtf16(u"十二月"));
    if (!QDir().mkpath(folder)) return;
    // The name carries yyMMddHHmm, so it always ends in 1552.
    file = backups.filePath(QStringLiteral("QV_Lodvik(") +
                            yesterday.toString(QStringLiteral("yyMMddHHmm")) +
                            QStringLiteral(").dat"));
    QFile backup(file);
    if (!backup.open(QIODevice::WriteOnly)) return;
    // 307712 bytes, i.e. 300.5 KB.
    backup.write(QByteArray(300 * 1024 + 512, 'x'));
    backup.close();
    // Times are set last, since writing the backup would have moved its modification time.
    for (const QString& path : {folder, file}) {
        const timespec when[2] = {{yesterday.toSecsSinceEpoch(), 0},
                                  {yesterday.toSecsSinceEpoch(), 0}};
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), when, 0) != 0) return;
    }
    // Stays false if any step above failed, so callers check it before use.
    made = true;
}
