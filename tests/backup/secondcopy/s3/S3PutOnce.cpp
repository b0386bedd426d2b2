// Puts one file as a second copy on S3 and prints the location, or the
// reason on stderr with exit code 1; 2 for wrong arguments.
//   s3_put_once TARGET ENDPOINT KEY_ID SECRET FILE NAME
#include <QCoreApplication>
#include <cstdio>

#include "SecondCopyStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 7) {
        std::fprintf(stderr, "usage: s3_put_once TARGET ENDPOINT KEY_ID SECRET FILE NAME\n");
        return 2;
    }
    const Result<SecondCopyTarget> target = ParseSecondCopyTarget(arguments[1], arguments[2]);
    if (!target.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(target.reason()));
        return 2;
    }
    SecondCopyAccess access;
    access.s3AccessKeyId = arguments[3];
    access.s3SecretAccessKey = arguments[4];
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target.value(), access, arguments[5], arguments[6], {});
    if (!placed.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(placed.reason()));
        return 1;
    }
    std::printf("%s\n", qPrintable(placed.value().location));
    return 0;
}
