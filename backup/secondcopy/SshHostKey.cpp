/*
 * Checks an SFTP server's host key against a known_hosts file through libcurl's key callback and
 * turns a refusal into a message with the key's type and fingerprint. CheckKnownHostsFile refuses
 * a missing or unreadable file before any connection. CheckHostKeyOn points curl at the file and
 * at a SshHostKeySeen, which the callback fills in during the handshake. After a failed transfer,
 * HostKeyRefusalText reads that record together with curl's code and words.
 */
#include "SshHostKey.h"

#include <QCryptographicHash>
#include <QFile>

#include "CurlTransfer.h"
#include "SystemErrorText.h"

namespace {

// RSA1 and RSA both give "ssh-rsa", and ECDSA gives "ecdsa" without its curve.
QString KeyTypeName(int type) {
    switch (type) {
        case CURLKHTYPE_RSA1:
        case CURLKHTYPE_RSA:
            return QStringLiteral("ssh-rsa");
        case CURLKHTYPE_DSS:
            return QStringLiteral("ssh-dss");
        case CURLKHTYPE_ECDSA:
            return QStringLiteral("ecdsa");
        case CURLKHTYPE_ED25519:
            return QStringLiteral("ssh-ed25519");
        default:
            return QStringLiteral("未知类型");
    }
}

// Only an exact match returns CURLKHSTAT_FINE. A mismatch and every other match result are
// rejected, so an unknown key never lets the login go ahead.
int HostKeyCallback(CURL*, const struct curl_khkey*, const struct curl_khkey* found,
                    enum curl_khmatch match, void* data) {
    auto* seen = static_cast<SshHostKeySeen*>(data);
    // libcurl hands the server's key as its raw blob, with its length.
    const QByteArray blob(found->key,
                          found->len ? qsizetype(found->len) : qsizetype(qstrlen(found->key)));
    // Type and fingerprint are stored for every verdict, Known included, so the refusal text
    // always has them.
    seen->keyType = KeyTypeName(found->keytype);
    seen->fingerprint = SshFingerprint(blob);
    switch (match) {
        case CURLKHMATCH_OK:
            seen->verdict = SshHostKeySeen::Verdict::Known;
            return CURLKHSTAT_FINE;
        case CURLKHMATCH_MISMATCH:
            seen->verdict = SshHostKeySeen::Verdict::Changed;
            break;
        default:
            seen->verdict = SshHostKeySeen::Verdict::Missing;
            break;
    }
    return CURLKHSTAT_REJECT;
}

// The command that adds the server's key to the file, as the messages say it.
QString KeyscanCommand(const SecondCopyTarget& target, const SecondCopyAccess& access) {
    // %1 is filled first. The host and the file then fill %2 and %3 in a single multi-argument
    // arg(), which does not rescan what it inserts, so a "%" in either stays literal.
    return QStringLiteral("ssh-keyscan -p %1 %2 >> %3")
        .arg(target.port)
        .arg(target.host, access.knownHosts);
}

}  // namespace

// Base64 is ASCII, so Latin-1 loses nothing. Dropping the padding turns the 44 characters of a
// 32-byte digest into 43.
QString SshFingerprint(const QByteArray& keyBlob) {
    return QStringLiteral("SHA256:") +
           QString::fromLatin1(QCryptographicHash::hash(keyBlob, QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::OmitTrailingEquals));
}

Outcome CheckKnownHostsFile(const SecondCopyTarget& target, const SecondCopyAccess& access) {
    if (access.knownHosts.isEmpty())
        return Failure(QStringLiteral("没有指定 known_hosts 文件，无法核对服务器 %1 的主机密钥")
                           .arg(TargetServerText(target)));
    const QString unreadable = UnreadableFileText(access.knownHosts);
    // An empty answer from UnreadableFileText means the file can be read, so the check succeeds.
    if (unreadable.isEmpty()) return {};
    return Failure(
        QStringLiteral("无法读取 known_hosts 文件 %1（%2），无法核对服务器 %3 的主机密钥；"
                       "请先核对服务器的指纹，再用 %4 加入")
            .arg(access.knownHosts, unreadable, TargetServerText(target),
                 KeyscanCommand(target, access)));
}

void CheckHostKeyOn(CURL* curl, const SecondCopyAccess& access, SshHostKeySeen* seen) {
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                     QFile::encodeName(access.knownHosts).constData());
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, HostKeyCallback);
    // seen comes back as the callback's data argument, which is why it must outlive the transfer.
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, seen);
}

QString HostKeyRefusalText(const SshHostKeySeen& seen, CURLcode code, const QString& words,
                           const SecondCopyTarget& target, const SecondCopyAccess& access) {
    const QString server = TargetServerText(target);
    // libssh2's words when no host key type (or cipher) is common to both.
    if (seen.verdict == SshHostKeySeen::Verdict::NotAsked && code == CURLE_FAILED_INIT &&
        words.contains(QLatin1String("Unable to exchange encryption keys")))
        return QStringLiteral(
                   "无法与服务器 %1 建立 SSH 连接：服务器没有 known_hosts 文件 %2 "
                   "中为它记录的那种主机密钥"
                   "（服务器可能换了密钥，也可能有人冒充该服务器），或双方没有共同的加密方式；"
                   "核对服务器的指纹后再更新 %2")
            .arg(server, access.knownHosts);
    switch (seen.verdict) {
        case SshHostKeySeen::Verdict::Missing:
            return QStringLiteral(
                       "服务器 %1 的主机密钥未知：known_hosts 文件 %2 中没有它（%3 %4）。"
                       "请向服务器管理员核对这个指纹后，用 %5 加入")
                .arg(server, access.knownHosts, seen.keyType, seen.fingerprint,
                     KeyscanCommand(target, access));
        case SshHostKeySeen::Verdict::Changed:
            return QStringLiteral(
                       "服务器 %1 的主机密钥与 known_hosts 文件 %2 中记录的不同（服务器出示 %3 "
                       "%4）："
                       "可能有人冒充该服务器，也可能服务器换了密钥；核对指纹前不会连接")
                .arg(server, access.knownHosts, seen.keyType, seen.fingerprint);
        // Known and NotAsked give an empty text, meaning the failure was not the host key.
        default:
            return {};
    }
}
