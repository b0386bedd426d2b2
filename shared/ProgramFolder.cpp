#include "ProgramFolder.h"

#include <QDir>
#include <QFileInfo>
#include <filesystem>

QString programFolder() {
    // /proc/self/exe resolves links, so a tool started through a symbolic link
    // still finds the MySet.ini beside its real executable.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe");
    QString folder = QDir::cleanPath(QString::fromStdString(exe.parent_path().string()));
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}
