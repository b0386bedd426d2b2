/*
 * Reads and writes the S3 key file as plain key=value lines, and finds the default SSH key files
 * under ~/.ssh. Reading opens the file without following a final symlink, then checks the open
 * descriptor before any byte is read: it must belong to the effective user and grant nothing to
 * group or others. Writing hands the two lines to replaceFileWith, asking for mode 0600.
 * DefaultSshAccess always names ~/.ssh/known_hosts and takes the first private key of id_ed25519,
 * id_ecdsa and id_rsa that exists.
 */
#include "SecondCopyAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>

#include "FileReplace.h"
#include "SystemErrorText.h"

namespace {

// Both reading and writing use these key names, so a file WriteS3Credentials writes is one
// ReadS3Credentials accepts.
const QString kAccessKeyId = QStringLiteral("access_key_id");
const QString kSecretAccessKey = QStringLiteral("secret_access_key");

// The secret may be read only by the user the tool runs as: a file another
// user owns could have been planted, and one others may read has leaked.
Outcome CheckPrivateToUs(const QString& path, const struct stat& info) {
    // The effective uid is the one the process acts as, so that is the owner the file must have.
    if (info.st_uid != ::geteuid())
        return Failure(QStringLiteral("S3 凭据文件 %1 属于另一个用户（uid %2），不予使用；"
                                      "它应属于运行备份的用户，权限为 600")
                           .arg(path)
                           .arg(info.st_uid));
    // 077 keeps only the group and other bits: mode 0640 leaves 040 and is refused. The message
    // prints the low nine bits as three octal digits, here "640".
    if ((info.st_mode & 077) != 0)
        return Failure(
            QStringLiteral("S3 凭据文件 %1 的权限为 %2，同组或其他用户可以读取，不予使用；"
                           "请改为 600（chmod 600 %1）")
                .arg(path)
                .arg(info.st_mode & 0777, 3, 8, QLatin1Char('0')));
    return {};
}

Result<QByteArray> ReadOwnFile(const QString& path) {
    // O_NOFOLLOW makes open fail when the last path step is a symlink, so the checks below see the
    // file itself. O_CLOEXEC keeps the descriptor out of child processes.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return Failure(
            QStringLiteral("无法读取 S3 凭据文件 %1：%2").arg(path, SystemErrorText(errno)));
    struct stat info {};
    ::fstat(fd, &info);
    if (const Outcome own = CheckPrivateToUs(path, info); !own.ok()) {
        ::close(fd);
        return own;
    }
    QFile file;
    // AutoCloseHandle gives the descriptor to QFile, which closes it when file goes out of scope
    // after readAll.
    file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle);
    return file.readAll();
}

}  // namespace

QString S3CredentialsFilePath(const QString& programFolder) {
    const QString folder = programFolder.endsWith('/') ? programFolder : programFolder + '/';
    return folder + QStringLiteral("SecondCopyS3.ini");
}

Result<S3Credentials> ReadS3Credentials(const QString& path) {
    const Result<QByteArray> bytes = ReadOwnFile(path);
    if (!bytes.ok()) return bytes.outcome();
    S3Credentials credentials;
    // Each line is trimmed, which also drops a '\r' from CRLF files. Lines starting with '#' or
    // ';', and lines without '=', are skipped. The split is at the first '=', so a value may
    // itself contain '='. Unknown keys are ignored, and when a key repeats the last value wins.
    for (const QByteArray& rawLine : bytes.value().split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        const qsizetype equals = line.indexOf('=');
        if (line.startsWith('#') || line.startsWith(';') || equals < 0) continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if (key == kAccessKeyId) credentials.accessKeyId = value;
        if (key == kSecretAccessKey) credentials.secretAccessKey = value;
    }
    // Checked in this order, so the first empty one is named: a file holding only access_key_id=AK
    // fails with "… 缺少 secret_access_key=".
    for (const auto& [key, value] : {std::pair{kAccessKeyId, credentials.accessKeyId},
                                     std::pair{kSecretAccessKey, credentials.secretAccessKey}})
        if (value.isEmpty())
            return Failure(QStringLiteral("S3 凭据文件 %1 缺少 %2=").arg(path, key));
    return credentials;
}

Outcome WriteS3Credentials(const QString& path, const S3Credentials& credentials) {
    // Only the two keys are written, in the order reading expects; comments and other lines of an
    // earlier file are not kept.
    const QByteArray text = (kAccessKeyId + '=' + credentials.accessKeyId + '\n' +
                             kSecretAccessKey + '=' + credentials.secretAccessKey + '\n')
                                .toUtf8();
    // 0600 for a new file, and a wider one narrowed to it when replaced.
    ReplaceModes modes;
    modes.newFileMode = 0600;
    modes.keptModeBits = 0600;
    try {
        replaceFileWith(QFile::encodeName(path).toStdString(), text.toStdString(), modes);
    } catch (const std::system_error& error) {
        return Failure(QStringLiteral("无法写入 S3 凭据文件 %1：%2")
                           .arg(path, SystemErrorText(error.code().value())));
    }
    return {};
}

SecondCopyAccess DefaultSshAccess() {
    const QDir ssh(QDir::homePath() + QStringLiteral("/.ssh"));
    SecondCopyAccess access;
    access.knownHosts = ssh.filePath(QStringLiteral("known_hosts"));
    // Preference order: the first key that exists wins. When none exists, sshPrivateKey stays
    // empty, which CheckPrivateKey in SftpConnection refuses before any connection.
    for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
        const QString key = ssh.filePath(QLatin1String(name));
        if (QFileInfo::exists(key)) {
            access.sshPrivateKey = key;
            break;
        }
    }
    return access;
}
