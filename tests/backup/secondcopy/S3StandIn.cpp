// The S3 transfers are tested on their own, against an S3 service; these
// programs test the folder and SFTP ones, and link this stand-in in their
// place so they need nothing of S3's.

#include "TargetStores.h"

namespace {
Outcome NotHere() {
    return Failure(QStringLiteral("这个程序不传输 S3 第二份备份"));
}
}  // namespace

Result<SecondCopyPlaced> S3Put(const SecondCopyTarget&, const SecondCopyAccess&, const QString&,
                               const QString&, const QByteArray&, const SecondCopyProgress&,
                               const std::atomic_bool*) {
    return NotHere();
}

Result<QList<SecondCopyItem>> S3List(const SecondCopyTarget&, const SecondCopyAccess&) {
    return NotHere();
}

Outcome S3Delete(const SecondCopyTarget&, const SecondCopyAccess&, const QString&) {
    return NotHere();
}
