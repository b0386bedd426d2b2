// Replaces one kind of file over and over, each time with the other of two
// contents, until the test kills it. Says "ready" on stdout once set up and
// "replaced" after each replacement, so the test can time its kill by them
// however slow a build runs.
//
//   replace_until_killed settings PROGRAM_FOLDER
//       MySet.ini: QV_DBSET/QV_SERVER set to "old-server" and "new-server"
//   replace_until_killed access PROGRAM_FOLDER OLD_SOURCE NEW_SOURCE
//       database/QV_Lodvik.dat restored from the one source and the other
//   replace_until_killed update PROGRAM_FOLDER OLD_SOURCE NEW_SOURCE
//       Novaroll.bin installed from its downloaded copy in update/
#include <QFile>
#include <QString>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "AccessCopy.h"
#include "InstallFile.h"
#include "SettingsFile.h"

namespace {

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read a source");
    return file.readAll();
}

void installUpdate(const QString& folder, const QByteArray& content) {
    // The download leaves a whole copy in update/, which is then installed.
    const QString copy = folder + QStringLiteral("update/Novaroll.bin");
    QFile download(copy);
    if (!download.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        download.write(content) != content.size() || !download.flush())
        throw std::runtime_error("cannot write the downloaded copy");
    download.close();
    const Outcome installed = InstallDownloadedCopy(copy, folder + QStringLiteral("Novaroll.bin"));
    if (!installed.ok())
        throw std::runtime_error("cannot install the downloaded copy: " +
                                 installed.reason().toStdString());
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) return 2;
    const char* kind = argv[1];
    const QString folder = QString::fromLocal8Bit(argv[2]);
    try {
        if (std::strcmp(kind, "settings") == 0) {
            SettingsFile settings(SettingsFile::pathInFolder(folder));
            say("ready\n");
            for (bool next = true;; next = !next) {
                settings.writeText(
                    QStringLiteral("QV_DBSET"), QStringLiteral("QV_SERVER"),
                    next ? QStringLiteral("new-server") : QStringLiteral("old-server"));
                say("replaced\n");
            }
        }
        if (argc != 5) return 2;
        const QString oldSource = QString::fromLocal8Bit(argv[3]);
        const QString newSource = QString::fromLocal8Bit(argv[4]);
        if (std::strcmp(kind, "access") == 0) {
            say("ready\n");
            for (bool next = true;; next = !next) {
                CopyAccessFile(next ? newSource : oldSource,
                               folder + QStringLiteral("database/QV_Lodvik.dat"), [](int) {});
                say("replaced\n");
            }
        }
        if (std::strcmp(kind, "update") == 0) {
            const QByteArray oldContent = contentOf(oldSource);
            const QByteArray newContent = contentOf(newSource);
            say("ready\n");
            for (bool next = true;; next = !next) {
                installUpdate(folder, next ? newContent : oldContent);
                say("replaced\n");
            }
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 2;
}
