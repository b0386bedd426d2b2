#pragma once

#include <QString>
#include <optional>

#include "AnswerHeaders.h"
#include "CopyValidators.h"
#include "DownloadOutcome.h"
#include "DownloadProgress.h"
#include "HttpClient.h"
#include "LocalCopy.h"
#include "UrlParts.h"

// Resumable download of one file through the updater's HTTP client: a HEAD for
// the total size and the version's validators, then a ranged GET for the
// bytes after those the local copy already holds, appended to it block by
// block. A copy is continued only when the server still names the version it
// came from (see CopyValidators.h); any other copy starts again from byte 0.

// The largest file taken from a manifest that gives no "size" (one not made
// by novaroll-publish): a server announcing more, or sending more, is refused
// before its bytes fill the disk. The README names it.
constexpr qint64 kMostBytesOfAnUnsizedFile = qint64(256) << 20;

// The bounds of the client (HttpClient.h) and of a file's length; tests
// shorten them.
struct DownloadLimits : HttpBounds {
    qint64 mostBytesOfAnUnsizedFile = kMostBytesOfAnUnsizedFile;
};

// What the manifest says of the file: its "datetime", part of what identifies
// the version a copy came from; its "size", which no copy ever grows past;
// and whether it names the file's sha256, which with the size proves a body
// that came without a length of its own.
struct ListedFile {
    QString dateTime;
    std::optional<qint64> size;
    bool digestListed = false;
};

// The outcome a request that ended this way gives; ConnectionBroken for the
// ends that leave the answer to the caller.
DownloadCode DownloadOutcomeOf(HttpEnd end);

class HttpDownloader {
  public:
    explicit HttpDownloader(DownloadProgress* progress, DownloadLimits limits = {});
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // Complete when the local copy at localPath now holds the whole file.
    // Otherwise the bytes already appended stay, and the next call goes on
    // after them while the server still has that version.
    DownloadOutcome HttpDownload(const QString& url, const QString& localPath,
                                const ListedFile& listed);
    DownloadOutcome HttpDownload(const QString& url, const QString& localPath,
                                const QString& manifestDateTime = {}) {
        return HttpDownload(url, localPath, ListedFile{manifestDateTime, std::nullopt});
    }

    // From any thread: a running download ends with false within about a
    // second, and every later one at once.
    void abort() { FClient.abort(); }

  private:
    // Where the body of the ranged GET goes: the bytes from ResumeOffset up
    // to end, the file's whole length being total.
    struct BodyPlan {
        qint64 length = 0;
        qint64 total = 0;
    };
    // Either a plan for the body or why no body is taken.
    struct AnswerDecision {
        std::optional<DownloadCode> outcome;
        BodyPlan plan;
    };

    DownloadCode fetchInto(const QString& url, const QString& localPath,
                              const ListedFile& listed);
    AnswerDecision takeAnswer(LocalCopy& copy, const QString& localPath,
                              const CopyValidators& validators, const AnswerHeaders& answer,
                              const ListedFile& listed);
    Outcome discard(LocalCopy& copy, const QString& localPath);
    // CopyUnwritable, keeping the system's words for the log.
    DownloadCode unwritable(const Outcome& why);
    // outcome, unless closing the copy fails.
    DownloadCode closed(LocalCopy& copy, DownloadCode outcome);
    // Runs one request, its header lines into headers. Nothing when the
    // header block came (whole, or cut short by the server).
    std::optional<DownloadCode> headOf(const QByteArray& address, AnswerHeaders& headers);
    DownloadCode outcomeOf(const HttpResult& result) {
        FDetail = result.error;
        return DownloadOutcomeOf(result.end);
    }

    // Refuses a file longer than an unsized one may be, with no byte of it
    // kept: a copy that can never be whole is not one to resume.
    std::optional<DownloadCode> refuseOverBound(LocalCopy& copy, const QString& localPath,
                                                   const ListedFile& listed, qint64 total);

    DownloadProgress* FProgress;
    qint64 FMostBytesOfAnUnsizedFile;
    HttpClient FClient;

    QString FUrlHost;
    QString FUrlPath;
    bool FRangeAnswered = false;
    qint64 ResumeOffset = 0;
    // What the download under way learnt of its failure: the status of an
    // error answer, libcurl's words on a failed connection or the system's on
    // a copy that could not be written.
    std::optional<int> FStatusCode;
    QString FDetail;
};
