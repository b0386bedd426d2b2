// Puts one second copy as the tool does and prints how it ended: the
// location, or the reason. Exits 0 when the copy is placed, 1 when it
// failed, 2 when the arguments are wrong.
//   second_copy_put_once TARGET PRIVATE_KEY KNOWN_HOSTS LOCAL_FILE NAME

#include <QTextStream>

#include "SecondCopyStore.h"

int main(int argc, char** argv) {
    QTextStream out(stdout);
    if (argc != 6) {
        out << "usage: second_copy_put_once TARGET PRIVATE_KEY KNOWN_HOSTS LOCAL_FILE NAME\n";
        return 2;
    }
    const Result<SecondCopyTarget> target = ParseSecondCopyTarget(QString::fromLocal8Bit(argv[1]));
    if (!target.ok()) {
        out << target.reason() << '\n';
        return 2;
    }
    SecondCopyAccess access;
    access.sshPrivateKey = QString::fromLocal8Bit(argv[2]);
    access.knownHosts = QString::fromLocal8Bit(argv[3]);
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target.value(), access, QString::fromLocal8Bit(argv[4]),
                      QString::fromLocal8Bit(argv[5]), {});
    out << (placed.ok() ? placed.value().location : placed.reason()) << '\n';
    return placed.ok() ? 0 : 1;
}
