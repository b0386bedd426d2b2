// Writes one key of a settings file again and again, as a tool saving would:
//   SettingsFileWriteLoop <file> <section> <key> <prefix> <count>
// The n-th write (from 1) stores "<prefix><n>". Prints "ok" at the end, or the
// reason of the first refused write and exits 1. A write that gave up waiting
// for the other program's lock is made again: two programs saving in a tight
// loop on a loaded machine may keep one waiting past the bound, and what the
// loop proves is that no write is lost, not how long one waits.
#include <QCoreApplication>
#include <cstdio>

#include "SettingsFile.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: %s file section key prefix count\n", argv[0]);
        return 2;
    }
    SettingsFile file(args[1]);
    const int count = args[5].toInt();
    try {
        for (int n = 1; n <= count; ++n) {
            for (;;) {
                try {
                    file.writeText(args[2], args[3], args[4] + QString::number(n));
                    break;
                } catch (const SettingsBusyError&) {
                }
            }
        }
    } catch (const SettingsWriteError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::puts("ok");
    return 0;
}
