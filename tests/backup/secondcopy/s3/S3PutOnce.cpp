// Puts one file as a second copy on S3 and prints the location, or the
// reason on stderr with exit code 1.
//   s3_put_once ENDPOINT BUCKET PREFIX KEY_ID SECRET FILE NAME
#include <QCoreApplication>
#include <cstdio>

#include "SecondCopyStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 8) {
        std::fprintf(stderr, "usage: s3_put_once ENDPOINT BUCKET PREFIX KEY_ID SECRET FILE NAME\n");
        return 2;
    }
    SecondCopyTarget target;
    target.kind = SecondCopyTarget::Kind::S3;
    target.endpoint = arguments[1];
    target.bucket = arguments[2];
    target.path = arguments[3];
    target.region = QStringLiteral("us-east-1");
    target.text = QStringLiteral("s3://%1/%2").arg(target.bucket, target.path);
    SecondCopyAccess access;
    access.s3AccessKeyId = arguments[4];
    access.s3SecretAccessKey = arguments[5];
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, access, arguments[6], arguments[7], {});
    if (!placed.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(placed.reason()));
        return 1;
    }
    std::printf("%s\n", qPrintable(placed.value().location));
    return 0;
}
