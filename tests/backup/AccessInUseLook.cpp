// Looks for the users of a file as the tool does before an Access copy, and
// prints what it found: "seen <pids...> unseen <count>" on one line. The
// in-use test runs it as another user, who cannot look into root's processes.
#include <QCoreApplication>
#include <QTextStream>

#include "AccessCopyInUse.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) return 2;
    const FileUsers users = FindFileUsers(QString::fromLocal8Bit(argv[1]));
    QTextStream out(stdout);
    out << "seen";
    for (const FileUser& user : users.seen) out << ' ' << user.pid;
    out << " unseen " << users.unseen << '\n';
    return 0;
}
