/*
 * Writes and reads the publisher's key files. WriteSigningKeyPair generates a pair and hands each
 * file to writeNewFile, which creates it exclusively with its final mode and deletes it again if
 * any later step fails. ReadSigningKey checks the private key file's mode with stat before opening
 * it.
 */
#include "SigningKeyFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include "Ed25519.h"
#include "ManifestTrust.h"
#include "PublishError.h"
#include "SystemErrorText.h"

namespace {

// Created with O_EXCL and the final mode, so the bytes are never readable by
// anyone else, not even for a moment, and nothing already there is replaced.
void writeNewFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw PublishError(QStringLiteral("cannot create %1: %2").arg(path, SystemWords(errno)));
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        // An interrupted write is retried. A return of zero counts as failure, so the loop cannot
        // spin without progress.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // errno is saved before close and unlink, which may change it. The partial file is
            // removed so that a rerun is not refused by O_EXCL.
            const int error = errno;
            ::close(fd);
            ::unlink(native.constData());
            throw PublishError(QStringLiteral("cannot write %1: %2").arg(path, SystemWords(error)));
        }
        written += n;
    }
    // The umask may only take bits away; set exactly the mode meant.
    const bool kept = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    // errno is taken before close here too. It names whichever of fchmod or fsync failed, fchmod
    // being tried first.
    const int error = errno;
    ::close(fd);
    if (!kept) {
        ::unlink(native.constData());
        throw PublishError(QStringLiteral("cannot write %1: %2").arg(path, SystemWords(error)));
    }
}

}  // namespace

QByteArray WriteSigningKeyPair(const QString& folder) {
    const QString privatePath = QDir(folder).filePath(kPrivateKeyFileName);
    const QString publicPath = QDir(folder).filePath(kPublicKeyFileName);
    // Both names are checked before anything is written, so an existing public key alone also
    // stops a new private key from being made.
    for (const QString& path : {privatePath, publicPath})
        if (QFileInfo::exists(path))
            throw PublishError(
                QStringLiteral("%1 already exists; a key pair is never overwritten").arg(path));
    // Only a folder made here is narrowed to owner access; an existing folder keeps its mode.
    if (!QFileInfo(folder).isDir()) {
        if (!QDir().mkpath(folder))
            throw PublishError(QStringLiteral("cannot create the folder %1").arg(folder));
        QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const Ed25519KeyPair pair = GenerateEd25519KeyPair();
    writeNewFile(privatePath, Ed25519PrivateKeyToPem(pair.privateKey), 0600);
    writeNewFile(publicPath, PublicKeyText(pair.publicKey).toLatin1() + '\n', 0644);
    return pair.publicKey;
}

QByteArray ReadSigningKey(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        throw PublishError(
            QStringLiteral("cannot read the key %1: %2").arg(path, SystemWords(errno)));
    // Any group or other bit fails the check: 0600 and 0400 pass, while 0640 or 0604 are refused.
    if (info.st_mode & (S_IRWXG | S_IRWXO))
        throw PublishError(QStringLiteral("the key %1 may be read by others than its owner; "
                                          "make it private (chmod 600) before signing with it")
                               .arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PublishError(
            QStringLiteral("cannot read the key %1: %2").arg(path, file.errorString()));
    const QByteArray key = Ed25519PrivateKeyFromPem(file.readAll());
    if (key.isEmpty())
        throw PublishError(
            QStringLiteral("%1 holds no Ed25519 private key (novaroll-publish keygen makes one)")
                .arg(path));
    return key;
}
