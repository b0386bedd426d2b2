#pragma once

#include <QString>
#include <optional>

#include "Outcome.h"

// Why one download ended. Every way it can end has its own code, so a caller
// (and a test) can tell a server that refused from one that never answered,
// or from a local copy that could not be written.
enum class DownloadCode {
    Complete,              // the local copy holds the whole file
    Aborted,               // abort() was called
    BadAddress,            // the URL names no host, or holds a control character
    ConnectFailed,         // no address of the server accepted a connection
    NameNotFound,          // the name server knows no such name
    NameLookupTimedOut,    // the name server did not answer within the connect bound
    ConnectionBroken,      // the connection failed while the request or body went
    TimedOut,              // the server kept silent past a bound
    HeaderTooLong,         // a header line longer than the bound
    MalformedAnswer,       // a header line no download may go on with
    ServerError,           // an answer other than 200 or 206; the status is kept
    NoLength,              // a whole file sent without its length
    RangeMismatch,         // a range that does not start where the copy ends
    NoRangeTotal,          // a range whose file size neither answer names
    ValidatorsChanged,     // the server's version changed again while starting over
    BodyCutShort,          // the server stopped before the last byte of the file
    CopyUnwritable,        // the local copy or its side file could not be written
    TooSlow,               // the body stayed below the speed floor
    CertificateExpired,    // the https server's certificate is outside its validity period
    CertificateWrongName,  // ... was made for another name
    CertificateUntrusted,  // ... has an issuer this machine does not trust, or none
    NotTls,                // an https address on a port that speaks plain http
    CertificateRefused,    // any other failure of the TLS handshake
    RedirectRefused,       // a redirect to a plain http address elsewhere, or from https
    RedirectLoop,          // a redirect back to an address already asked
    TooManyRedirects,
    BodyOverBound,        // more bytes than announced, or than any file may have
    SizeDiffersFromList,  // the server's file is not of the size the manifest lists
};

// The reason in the user's words; empty for a complete or aborted download.
QString DownloadFailureReason(DownloadCode outcome, std::optional<int> statusCode);

// How one download ended: its code with the reason in the user's words
// (DownloadFailureReason), the status of the server's answer when that was an
// error, and libcurl's own words on a failed connection (the system's on a
// copy that could not be written), for the log.
class DownloadOutcome : public BasicOutcome<DownloadCode> {
  public:
    DownloadOutcome() = default;
    DownloadOutcome(DownloadCode code, std::optional<int> statusCode, QString detail);

    std::optional<int> statusCode() const { return FStatusCode; }
    // The reason as the log keeps it: the user's words, and libcurl's or the
    // system's where there are any.
    QString logReason() const;
    // libcurl's or the system's words alone; empty when there are none.
    const QString& detail() const { return FDetail; }

  private:
    std::optional<int> FStatusCode;
    QString FDetail;
};

// The run's log line for a download that did not complete: "下载失败：" and
// the reason as the log keeps it.
QString DownloadFailureLogText(const DownloadOutcome& result);

// The status line for a download that did not complete, as the updater shows
// it: "a.dll下载失败：..." with the reason a user can act on. Nothing for a
// complete or aborted download, which show nothing of their own.
std::optional<QString> DownloadFailureStatus(const QString& fileName, const DownloadOutcome& result);
