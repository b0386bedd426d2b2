/*
 * Declares, for each target kind (Folder, Sftp, S3), the put, list and delete that
 * SecondCopyStore.cpp chooses by the target's kind. The three sets have identical signatures,
 * mirroring PutSecondCopy, ListSecondCopies and DeleteSecondCopy, so the dispatch can pass
 * arguments straight through.
 */
#pragma once

// Each kind of target's own put, list and delete, which SecondCopyStore.cpp
// picks by the target's kind; each keeps the promises of SecondCopyStore.h.

#include "SecondCopyStore.h"

// progress may be an empty function and cancel may be null, as PutSecondCopy's defaults allow.
Result<SecondCopyPlaced> FolderPut(const SecondCopyTarget& target, const SecondCopyAccess& access,
                                 const QString& localFile, const QString& name,
                                 const QByteArray& expectedSha256, const SecondCopyProgress& progress,
                                 const std::atomic_bool* cancel);
// The listing includes ".NAME.uploading" temporaries, which the retention code relies on to find
// them.
Result<QList<SecondCopyItem>> FolderList(const SecondCopyTarget& target, const SecondCopyAccess& access);
// A name already gone counts as deleted.
Outcome FolderDelete(const SecondCopyTarget& target, const SecondCopyAccess& access, const QString& name);

Result<SecondCopyPlaced> SftpPut(const SecondCopyTarget& target, const SecondCopyAccess& access,
                                 const QString& localFile, const QString& name,
                                 const QByteArray& expectedSha256, const SecondCopyProgress& progress,
                                 const std::atomic_bool* cancel);
Result<QList<SecondCopyItem>> SftpList(const SecondCopyTarget& target, const SecondCopyAccess& access);
Outcome SftpDelete(const SecondCopyTarget& target, const SecondCopyAccess& access, const QString& name);

Result<SecondCopyPlaced> S3Put(const SecondCopyTarget& target, const SecondCopyAccess& access,
                                 const QString& localFile, const QString& name,
                                 const QByteArray& expectedSha256, const SecondCopyProgress& progress,
                                 const std::atomic_bool* cancel);
Result<QList<SecondCopyItem>> S3List(const SecondCopyTarget& target, const SecondCopyAccess& access);
Outcome S3Delete(const SecondCopyTarget& target, const SecondCopyAccess& access, const QString& name);
