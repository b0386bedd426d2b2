/*
 * Wraps one reused libcurl easy handle for the SFTP calls of a single operation. The constructor
 * checks the prerequisites in order and keeps the first failure in readiness, which callers test
 * before start. For each call, start() resets the handle and per-call state, then sets limits,
 * key-only login and the host key check. The caller adds its own options and runs perform() or
 * curl_easy_perform, and failureText ranks the possible reasons. The progress callback connects
 * the silence watch and the watchBytes callback to libcurl. runCommands is a quote-only call in
 * the target folder, built from RemoteCommand lines held in a CurlStringList.
 */
#include "SftpConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "SystemErrorText.h"

namespace {

// The private key is read by libssh2 only after the handshake, where a
// missing or unreadable file would read as a refused login.
Outcome CheckPrivateKey(const SecondCopyAccess& access) {
    // Empty when DefaultSshAccess found no key in ~/.ssh and the settings named none.
    if (access.sshPrivateKey.isEmpty())
        return Failure(
            QStringLiteral("没有可用的 SSH 私钥（~/.ssh 中没有 id_ed25519、id_ecdsa 或 "
                           "id_rsa，设置中也没有指定）"));
    // An empty text from UnreadableFileText means the key can be read.
    const QString unreadable = UnreadableFileText(access.sshPrivateKey);
    if (unreadable.isEmpty()) return {};
    return Failure(
        QStringLiteral("无法读取 SSH 私钥 %1：%2").arg(access.sshPrivateKey, unreadable));
}

QByteArray PublicKeyOf(const SecondCopyAccess& access) {
    // A public key set explicitly wins; otherwise "<private key>.pub" is used when it exists.
    if (!access.sshPublicKey.isEmpty()) return QFile::encodeName(access.sshPublicKey);
    const QString beside = access.sshPrivateKey + QStringLiteral(".pub");
    // Without one, libssh2 takes the public half from the private key.
    return QFileInfo::exists(beside) ? QFile::encodeName(beside) : QByteArray();
}

QByteArray SftpUrl(const SecondCopyTarget& target, const QString& remotePath) {
    const QString host = target.host.contains(':') ? '[' + target.host + ']' : target.host;
    return "sftp://" + QUrl::toPercentEncoding(host, "[]:") + ':' +
           QByteArray::number(target.port) + QUrl::toPercentEncoding(remotePath, "/");
}

}  // namespace

SftpConnection::SftpConnection(const SecondCopyTarget& target, const SecondCopyAccess& access)
    : FTarget(target), FAccess(access), FCurl(NewCurlEasy()), FSilence(TransferSilenceWatch(access)) {
    // Each check runs only while the earlier ones passed, so readiness holds the first failure.
    FReadiness = CheckKnownHostsFile(target, access);
    if (FReadiness.ok()) FReadiness = CheckPrivateKey(access);
    if (FReadiness.ok() && !FCurl)
        FReadiness = Failure(QStringLiteral("内存不足，无法连接 SFTP 服务器"));
    // Kept as a member so the pointer start() gives libcurl stays valid for the whole call.
    FPublicKey = PublicKeyOf(access);
}

CURL* SftpConnection::start(const QString& remotePath) {
    CURL* curl = FCurl.get();
    // A reset keeps the open connection for the next call.
    curl_easy_reset(curl);
    // Per-call state is cleared so that reachedServer, failureText and progress describe only this
    // call. Clearing FKeepGoing also stops a watch from an earlier call, which may capture a
    // caller's stack object, from being called again.
    FHostKey = {};
    FSilence = TransferSilenceWatch(FAccess);
    FKeepGoing = {};
    // This comes after the reset because curl_easy_reset drops every option set before.
    ApplyBounds(curl, FAccess, FError);
    // libcurl calls the transfer-info callback only when NOPROGRESS is 0.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "sftp");
    curl_easy_setopt(curl, CURLOPT_URL, SftpUrl(FTarget, remotePath).constData());
    // libcurl copies string options, so the temporary UTF-8 buffer may go away after this call.
    curl_easy_setopt(curl, CURLOPT_USERNAME, FTarget.user.toUtf8().constData());
    // Keys only: a password prompt could never be answered by a nightly run.
    curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES, long(CURLSSH_AUTH_PUBLICKEY));
    curl_easy_setopt(curl, CURLOPT_SSH_PRIVATE_KEYFILE,
                     QFile::encodeName(FAccess.sshPrivateKey).constData());
    curl_easy_setopt(curl, CURLOPT_SSH_PUBLIC_KEYFILE,
                     FPublicKey.isEmpty() ? nullptr : FPublicKey.constData());
    CheckHostKeyOn(curl, FAccess, &FHostKey);
    return curl;
}

int SftpConnection::onProgress(void* data, curl_off_t, curl_off_t downloaded, curl_off_t,
                               curl_off_t uploaded) {
    auto* connection = static_cast<SftpConnection*>(data);
    const curl_off_t moved = uploaded + downloaded;
    // Any non-zero return aborts the transfer. The count is sent plus received bytes, so an upload
    // and a read-back are watched alike.
    if (connection->FSilence.tooLong(moved)) return 1;
    // With no watch set, the call always keeps going.
    return connection->FKeepGoing && !connection->FKeepGoing(qint64(moved)) ? 1 : 0;
}

QString SftpConnection::failureText(CURLcode code) const {
    // A silence abort reaches libcurl as a plain callback abort, so it is reported first; a host
    // key refusal comes next, then libcurl's own code and words.
    if (FSilence.ended()) return SilenceText(FTarget, FAccess);
    const QString hostKey = HostKeyRefusalText(FHostKey, code, errorWords(), FTarget, FAccess);
    if (!hostKey.isEmpty()) return hostKey;
    return CurlFailureText(code, FError, FTarget, FAccess);
}

Outcome SftpConnection::perform() {
    const CURLcode code = curl_easy_perform(FCurl.get());
    if (code == CURLE_OK) return {};
    return Failure(failureText(code));
}

Outcome SftpConnection::runCommands(const QStringList& commands, QByteArray* header) {
    // The folder URL ends in '/', e.g. "/srv/b" becomes "/srv/b/". Together with NOBODY, only the
    // quote commands run.
    CURL* curl = start(FTarget.path.endsWith('/') ? FTarget.path : FTarget.path + '/');
    // The list must outlive perform(); it lives until this function returns.
    const CurlStringList list(commands);
    curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (header) {
        // libcurl delivers what the quote commands print, such as statvfs fields, through the
        // header callback.
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, AppendReceived);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, header);
    }
    return perform();
}

QString RemoteCommand(const QString& command, const QStringList& paths, bool ignoreFailure) {
    // The leading '*' tells libcurl to go on to the next quote command even when this one fails.
    QString line = ignoreFailure ? '*' + command : command;
    for (QString path : paths) {
        // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is
        // not doubled too: a"b becomes "a\"b".
        path.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
        line += QStringLiteral(" \"%1\"").arg(path);
    }
    return line;
}

CurlStringList::CurlStringList(const QStringList& lines) {
    // curl_slist_append copies each string, so the temporary UTF-8 buffers may go away.
    for (const QString& line : lines) FList = curl_slist_append(FList, line.toUtf8().constData());
}

CurlStringList::~CurlStringList() {
    // An empty list is a null pointer, which curl_slist_free_all accepts.
    curl_slist_free_all(FList);
}
