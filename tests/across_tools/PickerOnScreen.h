#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <functional>

class QFileDialog;

// Opens a picker with open(), waits until it lists `awaited` with its date
// (the folder is read in the background), hands the dialog in its detail
// view to look() and cancels it. With goTo set, the picker first goes to the
// folder that holds goTo, as a person does where it opened elsewhere.
void WhilePickerShows(const std::function<void()>& open, const QString& awaited,
                      const QString& goTo, const std::function<void(QFileDialog&)>& look);

// The locale the desktop speaks in this run: DORMIVO_TEST_LANG, or C.
QByteArray DesktopLang();

// Sets up the environment of a desktop that speaks DesktopLang(), with a fresh
// home so no column widths Qt kept from an earlier run count. Called before
// the application object is made; home must outlive it.
void SpeakDesktopLang(const QTemporaryDir& home);

// A program folder with its data file, and a backup folder holding a month's
// folder and a backup of 300.5 KB, both written yesterday at 15:52: what the
// Access page's pickers open on.
struct AccessPickerScene {
    AccessPickerScene();
    QTemporaryDir program;
    QTemporaryDir backups;
    QString folder;  // the month's folder
    QString file;    // the backup
    bool made = false;
};
