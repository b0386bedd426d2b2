#include "MainProgramStart.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

bool StartMainProgram(const QString& path) {
    const QFileInfo program(path);
    if (!program.isFile()) return false;
    // An empty working folder lets the program inherit the updater's.
    return program.isExecutable() ? QProcess::startDetached(path, {}, QString())
                                  : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
