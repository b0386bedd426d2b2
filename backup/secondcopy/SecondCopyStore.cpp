#include "SecondCopyStore.h"

#include "TargetStores.h"

Result<SecondCopyPlaced> PutSecondCopy(const SecondCopyTarget& target,
                                       const SecondCopyAccess& access, const QString& localFile,
                                       const QString& name, const QByteArray& expectedSha256,
                                       const SecondCopyProgress& progress,
                                       const std::atomic_bool* cancel) {
    switch (target.kind) {
        case SecondCopyTarget::Kind::Folder:
            return FolderPut(target, access, localFile, name, expectedSha256, progress, cancel);
        case SecondCopyTarget::Kind::Sftp:
            return SftpPut(target, access, localFile, name, expectedSha256, progress, cancel);
        case SecondCopyTarget::Kind::S3:
            return S3Put(target, access, localFile, name, expectedSha256, progress, cancel);
    }
    return Failure(QStringLiteral("未知的第二份备份位置：") + target.text);
}

Result<QList<SecondCopyItem>> ListSecondCopies(const SecondCopyTarget& target,
                                               const SecondCopyAccess& access) {
    switch (target.kind) {
        case SecondCopyTarget::Kind::Folder: return FolderList(target, access);
        case SecondCopyTarget::Kind::Sftp: return SftpList(target, access);
        case SecondCopyTarget::Kind::S3: return S3List(target, access);
    }
    return Failure(QStringLiteral("未知的第二份备份位置：") + target.text);
}

Outcome DeleteSecondCopy(const SecondCopyTarget& target, const SecondCopyAccess& access,
                         const QString& name) {
    switch (target.kind) {
        case SecondCopyTarget::Kind::Folder: return FolderDelete(target, access, name);
        case SecondCopyTarget::Kind::Sftp: return SftpDelete(target, access, name);
        case SecondCopyTarget::Kind::S3: return S3Delete(target, access, name);
    }
    return Failure(QStringLiteral("未知的第二份备份位置：") + target.text);
}
