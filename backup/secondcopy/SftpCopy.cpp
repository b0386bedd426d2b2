#include <QRegularExpression>

#include "CopyNames.h"
#include "HashingFileReader.h"
#include "ReadBackCheck.h"
#include "SecondCopyTexts.h"
#include "SftpConnection.h"
#include "SizeText.h"
#include "StreamSha256.h"
#include "TargetStores.h"

namespace {

// libssh2 sends an SFTP upload as many writes in flight at once, as many as
// one buffer of libcurl's holds: the largest buffer libcurl takes keeps the
// pipe full (bench/secondcopy: 256 MiB to sshd on loopback took about 1.5
// times as long with the default 64 KiB, and a link with delay loses more).
constexpr long kUploadBufferBytes = 2L << 20;
// The largest receive buffer libcurl takes, for the read-back.
constexpr long kDownloadBufferBytes = 512L << 10;

// The progress of one transfer of a put: the bytes sent, or the size and
// then the bytes read back; also where cancel is noticed while bytes wait.
struct TransferWatch {
    const SecondCopyProgress* progress = nullptr;
    const std::atomic_bool* cancel = nullptr;
    qint64 before = 0;  // the read-back counts on from the size
    qint64 total = 0;
    bool cancelled = false;

    bool stopAsked() {
        if (cancel && *cancel) cancelled = true;
        return cancelled;
    }
    // The connection's byte watch: false ends the transfer.
    bool onBytes(qint64 moved) {
        if (stopAsked()) return false;
        if (*progress) (*progress)(before + moved, total);
        return true;
    }
};

struct UploadSource {
    HashingFileReader* reader;
    TransferWatch* watch;
};

size_t ReadForUpload(char* into, size_t size, size_t count, void* data) {
    auto* source = static_cast<UploadSource*>(data);
    if (source->watch->stopAsked()) return CURL_READFUNC_ABORT;
    const size_t got = source->reader->readInto(into, size * count);
    if (got == 0 && !source->reader->failure().ok()) return CURL_READFUNC_ABORT;
    return got;
}

size_t HashReadBack(char* data, size_t size, size_t count, void* hash) {
    static_cast<StreamSha256*>(hash)->add(data, size * count);
    return size * count;
}

// A number libcurl's statvfs prints, "f_bavail: 1234".
qint64 StatvfsField(const QByteArray& printed, const char* field) {
    const QRegularExpression line(QStringLiteral("^%1: (\\d+)$").arg(QLatin1String(field)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(printed));
    return match.hasMatch() ? match.captured(1).toLongLong() : -1;
}

// OpenSSH's sftp-server answers a write on a full disk with the plain
// "Failure" status, which libcurl reports like any other SFTP failure. The
// free space of the folder, asked (statvfs) while the unfinished temporary
// still holds the bytes that reached it, tells a full disk apart: less
// room than the bytes still to send and the writes in flight.
QString FullDiskText(const SftpConnection& connection, const QByteArray& statvfs, qint64 unsent) {
    const qint64 available = StatvfsField(statvfs, "f_bavail");
    const qint64 blockBytes = StatvfsField(statvfs, "f_frsize");
    if (available < 0 || blockBytes <= 0) return {};
    const qint64 freeBytes = available * blockBytes;
    if (freeBytes >= unsent + kUploadBufferBytes) return {};
    return DiskFullText(connection.target()) +
           QStringLiteral("（服务器上只剩 %1 可用）").arg(SizeText(freeBytes));
}

// After a failed upload: the reason, with a full disk said as such, and the
// temporary removed where the server can still be reached.
QString UploadFailure(SftpConnection& connection, CURLcode code, const TransferWatch& watch,
                      const HashingFileReader& reader, const QString& temporary, qint64 uploaded) {
    QString reason = watch.cancelled          ? CancelledText()
                     : !reader.failure().ok() ? reader.failure().reason()
                                              : connection.failureText(code);
    const bool loggedIn = connection.reachedServer() && code != CURLE_LOGIN_DENIED;
    if (!loggedIn) return reason;
    QByteArray statvfs;
    const QString folder = connection.target().path;
    (void)connection.runCommands({RemoteCommand(QStringLiteral("statvfs"), {folder}, true),
                                  RemoteCommand(QStringLiteral("rm"), {temporary}, true)},
                                 &statvfs);
    if (!watch.cancelled && reader.failure().ok()) {
        const QString full = FullDiskText(connection, statvfs, reader.size() - uploaded);
        if (!full.isEmpty()) reason = full;
    }
    return reason;
}

// Sends the file to the temporary, then renames it to the final name in the
// same SSH exchange; the digest of the bytes sent.
Result<FileDigest> Upload(SftpConnection& connection, const QString& localFile,
                          const QString& temporary, const QString& copyPath, TransferWatch& watch) {
    HashingFileReader reader(localFile);
    if (!reader.isOpen()) return reader.failure();
    watch.total = 2 * reader.size();
    UploadSource source{&reader, &watch};
    CURL* curl = connection.start(temporary);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(reader.size()));
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadForUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &source);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kUploadBufferBytes);
    curl_easy_setopt(curl, CURLOPT_NEW_FILE_PERMS, 0600L);
    // OpenSSH's server refuses a rename onto an existing file: the old copy
    // goes first (a failure ignored, when there is none).
    const CurlStringList rename({RemoteCommand(QStringLiteral("rm"), {copyPath}, true),
                                 RemoteCommand(QStringLiteral("rename"), {temporary, copyPath})});
    curl_easy_setopt(curl, CURLOPT_POSTQUOTE, rename.get());
    connection.watchBytes([&watch](qint64 moved) { return watch.onBytes(moved); });
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) return reader.finish();
    curl_off_t uploaded = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    return Failure(UploadFailure(connection, code, watch, reader, temporary, qint64(uploaded)));
}

Result<FileDigest> ReadBack(SftpConnection& connection, const QString& copyPath,
                            TransferWatch& watch) {
    StreamSha256 hash;
    CURL* curl = connection.start(copyPath);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, HashReadBack);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hash);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kDownloadBufferBytes);
    watch.before = watch.total / 2;
    connection.watchBytes([&watch](qint64 moved) { return watch.onBytes(moved); });
    const CURLcode code = curl_easy_perform(curl);
    if (code == CURLE_OK) return hash.finish();
    return Failure(watch.cancelled ? CancelledText() : connection.failureText(code));
}

}  // namespace

Result<SecondCopyPlaced> SftpPut(const SecondCopyTarget& target, const SecondCopyAccess& access,
                                 const QString& localFile, const QString& name,
                                 const QByteArray& expectedSha256,
                                 const SecondCopyProgress& progress,
                                 const std::atomic_bool* cancel) {
    SftpConnection connection(target, access);
    if (!connection.readiness().ok()) return connection.readiness();
    const QString temporary = FileInFolder(target.path, UploadingName(name));
    const QString copyPath = FileInFolder(target.path, name);
    TransferWatch watch{&progress, cancel};
    const Result<FileDigest> sent = Upload(connection, localFile, temporary, copyPath, watch);
    if (!sent.ok()) return sent.outcome();
    const QString location = SecondCopyLocation(target, name);
    const Result<FileDigest> readBack = ReadBack(connection, copyPath, watch);
    const Outcome same =
        readBack.ok() ? CheckReadBack(readBack.value(), sent.value(), expectedSha256, location)
                      : readBack.outcome();
    if (!same.ok()) {
        // A copy not proven is no second copy: nothing stays under its name.
        (void)connection.runCommands({RemoteCommand(QStringLiteral("rm"), {copyPath}, true)});
        return same;
    }
    if (progress) progress(watch.total, watch.total);
    return SecondCopyPlaced{location, sent.value().size, readBack.value().sha256};
}

Result<QList<SecondCopyItem>> SftpList(const SecondCopyTarget& target,
                                       const SecondCopyAccess& access) {
    SftpConnection connection(target, access);
    if (!connection.readiness().ok()) return connection.readiness();
    QByteArray listing;
    CURL* curl = connection.start(target.path.endsWith('/') ? target.path : target.path + '/');
    curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendReceived);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &listing);
    if (const Outcome listed = connection.perform(); !listed.ok()) return listed;
    // Names alone, one a line: the sizes would need the long listing, whose
    // layout is each server's own.
    QList<SecondCopyItem> items;
    for (const QByteArray& line : listing.split('\n')) {
        const QString name = QString::fromUtf8(line.endsWith('\r') ? line.chopped(1) : line);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
        items.append({name, -1});
    }
    return items;
}

Outcome SftpDelete(const SecondCopyTarget& target, const SecondCopyAccess& access,
                   const QString& name) {
    SftpConnection connection(target, access);
    if (!connection.readiness().ok()) return connection.readiness();
    const Outcome removed = connection.runCommands(
        {RemoteCommand(QStringLiteral("rm"), {FileInFolder(target.path, name)})});
    // libcurl's words for the server's "no such file" status: gone already.
    if (!removed.ok() && connection.errorWords().contains(QLatin1String("No such file"))) return {};
    return removed;
}
