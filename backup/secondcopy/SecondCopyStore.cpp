/*
 * Sends each second-copy operation to the folder, SFTP or S3 implementation chosen by target.kind,
 * and spells a copy's location for messages. Put and delete pass the name through CheckCopyName
 * first, so no backend is handed a name it would refuse. Listing takes no name and goes straight
 * to the backend. The Failure after each switch is reached only when kind holds none of the three
 * enumerators.
 */
#include "SecondCopyStore.h"

#include "CopyNames.h"
#include "TargetStores.h"

Result<SecondCopyPlaced> PutSecondCopy(const SecondCopyTarget& target,
                                       const SecondCopyAccess& access, const QString& localFile,
                                       const QString& name, const QByteArray& expectedSha256,
                                       const SecondCopyProgress& progress,
                                       const std::atomic_bool* cancel) {
    if (const Outcome named = CheckCopyName(name); !named.ok()) return named;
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
        case SecondCopyTarget::Kind::Folder:
            return FolderList(target, access);
        case SecondCopyTarget::Kind::Sftp:
            return SftpList(target, access);
        case SecondCopyTarget::Kind::S3:
            return S3List(target, access);
    }
    return Failure(QStringLiteral("未知的第二份备份位置：") + target.text);
}

Outcome DeleteSecondCopy(const SecondCopyTarget& target, const SecondCopyAccess& access,
                         const QString& name) {
    if (const Outcome named = CheckCopyName(name); !named.ok()) return named;
    switch (target.kind) {
        case SecondCopyTarget::Kind::Folder:
            return FolderDelete(target, access, name);
        case SecondCopyTarget::Kind::Sftp:
            return SftpDelete(target, access, name);
        case SecondCopyTarget::Kind::S3:
            return S3Delete(target, access, name);
    }
    return Failure(QStringLiteral("未知的第二份备份位置：") + target.text);
}

QString SecondCopyLocation(const SecondCopyTarget& target, const QString& name) {
    switch (target.kind) {
        case SecondCopyTarget::Kind::Folder:
            return FileInFolder(target.path, name);
        case SecondCopyTarget::Kind::Sftp: {
            const QString host = target.host.contains(':') ? '[' + target.host + ']' : target.host;
            return QStringLiteral("sftp://%1@%2:%3%4")
                .arg(target.user, host)
                .arg(target.port)
                .arg(FileInFolder(target.path, name));
        }
        case SecondCopyTarget::Kind::S3:
            return QStringLiteral("s3://%1/%2%3").arg(target.bucket, target.path, name);
    }
    return name;
}
