// Runs the Access restore copy of argv[1] over argv[2] and, once a tenth of it
// has been written, says "copying" on stdout and waits there until the test
// kills it, so the kill lands in the middle of the copy every time.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <exception>

#include "AccessCopy.h"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s source target\n", argv[0]);
        return 2;
    }
    try {
        CopyAccessFile(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                       [](int percent) {
                           if (percent != 10) return;
                           std::fputs("copying\n", stdout);
                           std::fflush(stdout);
                           for (;;) ::pause();
                       });
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fputs("finished\n", stdout);
    return 0;
}
